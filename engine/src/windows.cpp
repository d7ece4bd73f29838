/*
 * Keeps the table of registered client windows and carries engine messages to their callbacks.
 * TbRegisterWindow stores a copy of the callbacks under a fresh id and TbUnregisterWindow removes
 * it; the functions in between look the id up under windowMutex. PostToWindow calls back with the
 * mutex held, while the send and query functions copy the entry, release the mutex and then call.
 */
#include "engine/src/windows.h"

#include <mutex>
#include <vector>

#include "engine/src/engine_state.h"

namespace tb {

namespace {

struct WindowEntry {
    TbWindow id = 0;
    TbWindowProcs procs{};
    void* context = nullptr;
};

// Taken by client threads and the delivery thread, never by the tick. A post runs under it, so
// a window cannot be unregistered while the delivery thread posts to it.
std::mutex windowMutex;
std::vector<WindowEntry> windows;
TbWindow nextWindow = 1;

// Call with windowMutex held, and drop the pointer before releasing it: adding or erasing an entry
// can move the others.
WindowEntry* Find(TbWindow window) {
    if (window == 0) return nullptr;
    for (auto& entry : windows) {
        if (entry.id == window) return &entry;
    }
    return nullptr;
}

// The copy outlives the lock, so a callback that registers or unregisters windows does not
// deadlock on windowMutex.
std::optional<WindowEntry> Copy(TbWindow window) {
    std::lock_guard<std::mutex> lock(windowMutex);
    WindowEntry* entry = Find(window);
    if (!entry) return std::nullopt;
    return *entry;
}

}  // namespace

bool WindowExists(TbWindow window) {
    std::lock_guard<std::mutex> lock(windowMutex);
    return Find(window) != nullptr;
}

// The post callback must not call functions that take windowMutex, which is not recursive.
PostResult PostToWindow(TbWindow window, uint16_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(windowMutex);
    WindowEntry* entry = Find(window);
    if (!entry) return PostResult::Gone;
    if (!entry->procs.post) return PostResult::Failed;
    return entry->procs.post(entry->context, window, message, wParam, lParam) ? PostResult::Posted
                                                                              : PostResult::Failed;
}

std::optional<intptr_t> SendToWindow(TbWindow window, uint16_t message, uintptr_t wParam,
                                     intptr_t lParam) {
    const auto entry = Copy(window);
    if (!entry) return std::nullopt;
    if (!entry->procs.send) return 0;
    return entry->procs.send(entry->context, window, message, wParam, lParam);
}

bool WindowHasWaitingMessage(TbWindow window) {
    const auto entry = Copy(window);
    return entry && entry->procs.hasWaitingMessage &&
           entry->procs.hasWaitingMessage(entry->context);
}

bool TakeEngineInternal(TbWindow window, uintptr_t& wParam, intptr_t& lParam) {
    const auto entry = Copy(window);
    return entry && entry->procs.takeEngineInternal &&
           entry->procs.takeEngineInternal(entry->context, &wParam, &lParam);
}

}  // namespace tb

extern "C" {

TB_EXPORT TbWindow TbRegisterWindow(const TbWindowProcs* procs, void* context) {
    if (!procs) return 0;
    try {
        std::lock_guard<std::mutex> lock(tb::windowMutex);
        // After the id wraps round, 0 and ids still in use are skipped, so no two live windows
        // share a number.
        TbWindow id = tb::nextWindow;
        while (id == 0 || tb::Find(id)) ++id;
        tb::nextWindow = static_cast<TbWindow>(id + 1);
        tb::windows.push_back(tb::WindowEntry{id, *procs, context});
        return id;
    } catch (...) {
        // An exception, such as a failed allocation in push_back, must not cross the C interface;
        // 0 is the id Find rejects.
        return 0;
    }
}

TB_EXPORT void TbUnregisterWindow(TbWindow window) {
    std::lock_guard<std::mutex> lock(tb::windowMutex);
    for (auto it = tb::windows.begin(); it != tb::windows.end(); ++it) {
        if (it->id == window) {
            tb::windows.erase(it);
            return;
        }
    }
}

}  // extern "C"
