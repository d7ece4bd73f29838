// The rules of the MIDI Configure dialog without a display: what its lists hold, which lines are
// selected, which buttons are enabled and where the focus is. The program's UI draws this state
// and reports the user's actions back; tests drive it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/config_string.h"
#include "engine/devices/device_lists.h"

namespace tb {

enum DialogControl : uint16_t {
    kDlgOk = 1,
    kDlgCancel = 2,
    kDlgOutputPorts = 1000,     // sorted, multiple selection: "%2d. %s" per assigned device
    kDlgInputPort = 1100,       // drop-down: "<none>", then every input device
    kDlgAvailablePorts = 1200,  // sorted, multiple selection: every unassigned output device
    kDlgAdd = 1300,
    kDlgDelete = 1400,
};

class ConfigDialogModel {
  public:
    // Marks each output with the port it occupies in `current` (matched by device code).
    ConfigDialogModel(DeviceLists lists, const Configuration& current);

    const std::vector<std::string>& Lines(uint16_t control) const;
    bool Selected(uint16_t control, size_t line) const;
    bool Enabled(uint16_t control) const;
    uint16_t Focus() const { return focus_; }
    size_t InputChoice() const { return inputChoice_; }

    // A selection change in a list (the drop-down's line for 1100). Out-of-range lines are ignored.
    void Select(uint16_t control, size_t line, bool selected);
    void SetFocus(uint16_t control) { focus_ = control; }
    void Add();
    void Delete();

    // The configuration the user built: slot s holds the device marked s.
    Configuration Chosen() const;
    // After a failed open everything is cleared and the lists are built afresh.
    void Restart(DeviceLists lists);

    const DeviceLists& Devices() const { return lists_; }

  private:
    struct List {
        std::vector<std::string> lines;
        std::vector<size_t> entries;  // the output entry each line stands for
        std::vector<bool> selected;
    };

    void Refill();
    List& ListOf(uint16_t control);
    const List* ListOf(uint16_t control) const;

    DeviceLists lists_;
    std::vector<int> slots_;  // per output entry: its port, or -1
    List assigned_;
    List available_;
    std::vector<std::string> inputLines_;
    size_t inputChoice_ = 0;
    bool addEnabled_ = false;
    bool deleteEnabled_ = false;
    uint16_t focus_ = kDlgAvailablePorts;
};

}  // namespace tb
