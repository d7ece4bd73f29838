#pragma once
// The command router: the commands no editor window serves itself. It checks each command's
// conditions (most are refused while `MidiBusy` holds), keeps `CommandContext` while the
// command runs, and calls the part of the program that owns the command. Every command is
// attached the same way, with Provide: the frame's own at construction, and the parts built
// later (dialogs, track operations, the toolbar) theirs; until a command has a handler, its menu
// item stays grayed.

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace cx::ui {

class CXFrame;

class CommandRouter {
  public:
    using Handler = std::function<void(intptr_t argument)>;

    explicit CommandRouter(CXFrame& frame);
    // The handlers hold on to this router.
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    // Replaces what the router does for `id` once the command's conditions hold.
    void Provide(int id, Handler handler);
    // Whether anything carries the command out; a menu item is grayed without.
    bool Available(int id) const;
    void Execute(int id, intptr_t argument = 0);

  private:
    bool Refused(int id) const;
    void AttachOwnCommands();
    void Toggle(int id);
    void ToggleGeneralMidi();

    CXFrame& frame_;
    std::unordered_map<int, Handler> provided_;
};

}  // namespace cx::ui
