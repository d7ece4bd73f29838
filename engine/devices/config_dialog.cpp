/*
 * Keeps the state of a port-assignment dialog. One slot number per output device is the truth;
 * both output lists, their selections and the button states are derived from it. Select marks
 * lines and enables buttons, then Add or Delete turns the marks into slot changes and ends in
 * Refill, which rebuilds the derived state. Chosen reads the slots and the input choice back into
 * a configuration.
 */
#include "engine/devices/config_dialog.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace tb {

namespace {

// The lists sort as the windowing system's sorted list boxes did: without regard to case.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        // Comparing as unsigned puts bytes of 0x80 and above, as in UTF-8 names, after all ASCII;
        // a signed char would put them first.
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

}  // namespace

ConfigDialogModel::ConfigDialogModel(DeviceLists lists, const Configuration& current)
    : lists_(std::move(lists)), slots_(lists_.outputs.size(), -1) {
    const size_t count = current.PortCount();
    for (size_t port = 0; port < count; ++port) {
        for (size_t i = 0; i < lists_.outputs.size(); ++i) {
            // A device takes only the first port that names it; a port whose code is not in the
            // list marks nothing.
            if (lists_.outputs[i].code == current.ports[port].code && slots_[i] < 0) {
                slots_[i] = static_cast<int>(port);
                break;
            }
        }
    }
    for (size_t i = 0; i < lists_.inputs.size(); ++i) {
        if (current.inputCode != 0 && lists_.inputs[i].code == current.inputCode) {
            inputChoice_ = i + 1;
        }
    }
    focus_ = kDlgOutputPorts;
    Refill();
}

void ConfigDialogModel::Restart(DeviceLists lists) {
    lists_ = std::move(lists);
    // Refill indexes slots_ by output entry, so its size must match the new list before that call.
    slots_.assign(lists_.outputs.size(), -1);
    inputChoice_ = 0;
    Refill();
}

// Line numbers hold only until the next call: entries move between the lists, are sorted anew and
// lose their selection, which is why both buttons end up disabled.
void ConfigDialogModel::Refill() {
    assigned_ = {};
    available_ = {};
    std::vector<size_t> order(lists_.outputs.size());
    std::iota(order.begin(), order.end(), 0);
    auto lineOf = [&](size_t i) {
        if (slots_[i] < 0) return lists_.outputs[i].name;
        char number[16];
        // The width of 2 pads ports 1 to 9 with a space, which sorts before the digits, so text
        // order is port order: " 2. " comes before "10. ".
        std::snprintf(number, sizeof number, "%2d. ", slots_[i] + 1);
        return number + lists_.outputs[i].name;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return LessIgnoringCase(lineOf(a), lineOf(b)); });
    for (size_t i : order) {
        List& list = slots_[i] < 0 ? available_ : assigned_;
        list.lines.push_back(lineOf(i));
        list.entries.push_back(i);
        list.selected.push_back(false);
    }
    inputLines_ = {"<none>"};
    for (const DeviceEntry& input : lists_.inputs) inputLines_.push_back(input.name);
    if (inputChoice_ >= inputLines_.size()) inputChoice_ = 0;

    addEnabled_ = false;
    deleteEnabled_ = false;
    // The focus never stays on a disabled button.
    if (focus_ == kDlgAdd) focus_ = kDlgAvailablePorts;
    if (focus_ == kDlgDelete) focus_ = kDlgOutputPorts;
}

// Any control but the assigned list yields the available one, so the caller must check the control
// first.
ConfigDialogModel::List& ConfigDialogModel::ListOf(uint16_t control) {
    return control == kDlgOutputPorts ? assigned_ : available_;
}

const ConfigDialogModel::List* ConfigDialogModel::ListOf(uint16_t control) const {
    if (control == kDlgOutputPorts) return &assigned_;
    if (control == kDlgAvailablePorts) return &available_;
    return nullptr;
}

const std::vector<std::string>& ConfigDialogModel::Lines(uint16_t control) const {
    static const std::vector<std::string> none;
    if (control == kDlgInputPort) return inputLines_;
    const List* list = ListOf(control);
    return list != nullptr ? list->lines : none;
}

bool ConfigDialogModel::Selected(uint16_t control, size_t line) const {
    if (control == kDlgInputPort) return line == inputChoice_;
    const List* list = ListOf(control);
    return list != nullptr && line < list->selected.size() && list->selected[line];
}

bool ConfigDialogModel::Enabled(uint16_t control) const {
    if (control == kDlgAdd) return addEnabled_;
    if (control == kDlgDelete) return deleteEnabled_;
    return true;
}

void ConfigDialogModel::Select(uint16_t control, size_t line, bool selected) {
    if (control == kDlgInputPort) {
        if (line < inputLines_.size()) inputChoice_ = line;
        return;
    }
    if (control != kDlgOutputPorts && control != kDlgAvailablePorts) return;
    List& list = ListOf(control);
    if (line >= list.selected.size()) return;
    list.selected[line] = selected;
    // Looks at the whole list, since clearing one line must leave the button enabled while another
    // is still selected.
    const bool any =
        std::find(list.selected.begin(), list.selected.end(), true) != list.selected.end();
    (control == kDlgOutputPorts ? deleteEnabled_ : addEnabled_) = any;
}

void ConfigDialogModel::Add() {
    // From the top of the list down, each selected device takes the next slot.
    for (size_t line = 0; line < available_.lines.size(); ++line) {
        if (!available_.selected[line]) continue;
        // With no port taken the highest is -1, so the first device gets port 0; with 0 and 1
        // taken, two selected devices get 2 and 3. Once port 15 is taken, the rest of the
        // selection stays unassigned.
        const int highest = *std::max_element(slots_.begin(), slots_.end());
        if (highest + 1 >= static_cast<int>(kConfigPorts)) break;
        slots_[available_.entries[line]] = highest + 1;
    }
    Refill();
}

void ConfigDialogModel::Delete() {
    for (size_t line = 0; line < assigned_.lines.size(); ++line) {
        if (!assigned_.selected[line]) continue;
        const size_t entry = assigned_.entries[line];
        // Read from slots_, not from the line's text, since earlier rounds may have shifted it.
        // With A to D on ports 0 to 3 and B and C selected, freeing 1 moves C to 1 and D to 2;
        // then C frees 1 and D ends on 1.
        const int freed = slots_[entry];
        if (freed < 0) continue;
        slots_[entry] = -1;
        for (int& slot : slots_) {
            if (slot > freed) --slot;
        }
    }
    Refill();
}

Configuration ConfigDialogModel::Chosen() const {
    Configuration config;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] < 0) continue;
        const DeviceEntry& entry = lists_.outputs[i];
        config.ports[static_cast<size_t>(slots_[i])] =
            PortChoice{entry.code, entry.checksum, entry.caching};
    }
    if (inputChoice_ > 0) {
        const DeviceEntry& input = lists_.inputs[inputChoice_ - 1];
        config.inputCode = input.code;
        config.inputChecksum = input.checksum;
    }
    return config;
}

}  // namespace tb
