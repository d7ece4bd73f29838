#pragma once
// `CXEventList`: every event of the current track, one per row, where single events are
// selected, edited, inserted, deleted and searched. It follows the song position while the song
// plays and keeps in step with the Piano Roll through the current event the change notices
// carry. The edits themselves are the track operations of trackops/event_commands.h.

#include <cstdint>
#include <functional>
#include <optional>

#include "trackops/event_commands.h"
#include "ui/eventlist/event_list_view.h"
#include "ui/frame/mdi_child.h"

namespace cx::ui {

class CXFrame;

// The window's keys, as the frame installs them with the window.
std::vector<Accelerator> EventListAccelerators();

class CXEventList final : public CXMdiChild {
    Q_OBJECT

  public:
    CXEventList(CXFrame& frame, const ChildSpec& spec);

    EventListView& View() const { return *view_; }

    bool Serves(int command) const override;
    bool HandleCommand(int command, intptr_t argument) override;
    void Receive(const SongChange& change) override;

    void SetPatchNames(const PatchNameSource& patches);

    // How the window's dialogs are run: the dialog's own exec until a test puts a script here.
    // True when the dialog was accepted.
    std::function<bool(QDialog& dialog)> runDialog;
    // Plays the event that became current when the Sound Event option is on.
    std::function<void(uint32_t index)> soundEvent;
    // The index the engine has reached in the current track, while the song plays.
    std::function<std::optional<int64_t>()> engineIndex;
    // The engine's MCI interpreter for the MCI dialog's "Te&st" (its error text, empty when the
    // command worked) and the wave output for the WAVE dialog's "&Listen".
    std::function<std::string(const std::string& command)> mciTest;
    std::function<void(int wave)> listenWave;

    // The edit buffer: the last event edited or inserted.
    const EditedEvent& EditBuffer() const { return buffer_; }

  private:
    // Points the four hooks above at the engine and the transport the program runs.
    void ConnectTransport();
    bool Run(QDialog& dialog);
    // Opens the edit dialog for the buffer; true when it was accepted.
    bool RunEditDialog(bool insert);
    void EditCurrent();
    void InsertAtCurrent();
    void DeleteSelected();
    // Cut and Copy of the selected events, through the system clipboard.
    void CopySelected(bool cut);
    void Duration(uint32_t length);
    void Rest();
    void Search(int command);
    void GroupEditSelected();
    void SetFromTo(bool from);
    bool OneSelected() const;
    int64_t Current() const { return view_->CurrentRow(); }

    CXFrame& frame_;
    EventListView* view_ = nullptr;
    const PatchNameSource* patches_ = nullptr;
    EditedEvent buffer_;
    uint8_t insertType_ = kTypeNote;
    uint8_t searchType_ = kTypeNote;
    GroupEdit group_;
};

CXMdiChild* MakeEventList(CXFrame& frame, const ChildSpec& spec);

}  // namespace cx::ui
