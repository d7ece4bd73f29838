#pragma once
// The command router: the commands no editor window serves itself. It checks each command's
// conditions (most are refused while `MidiBusy` holds), keeps `CommandContext` while the
// command runs, and calls the part of the program that owns the command. Parts built later
// (dialogs, track operations, the toolbar) hand in their commands with Provide; until a command
// has a handler, its menu item stays grayed.

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace cx::ui {

class CXFrame;

class CommandRouter {
  public:
    using Handler = std::function<void(intptr_t lParam)>;

    explicit CommandRouter(CXFrame& frame);

    // Replaces what the router does for `id` once the command's conditions hold.
    void Provide(int id, Handler handler);
    // Whether anything carries the command out; a menu item is grayed without.
    bool Available(int id) const;
    void Execute(int id, intptr_t lParam = 0);

  private:
    bool Refused(int id) const;
    void RunBuiltIn(int id, intptr_t lParam);
    void Toggle(int id);
    void ToggleGeneralMidi();

    CXFrame& frame_;
    std::unordered_map<int, Handler> provided_;
};

}  // namespace cx::ui
