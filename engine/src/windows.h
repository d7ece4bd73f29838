#pragma once
// The client windows registered with TbRegisterWindow.

#include <cstdint>
#include <optional>

#include "tonebus.h"

namespace tb {

enum class PostResult { Posted, Failed, Gone };

bool WindowExists(TbWindow window);
// Any engine thread except the tick.
PostResult PostToWindow(TbWindow window, uint16_t message, uintptr_t wParam, intptr_t lParam);
// Client threads only; nullopt when the window does not exist.
std::optional<intptr_t> SendToWindow(TbWindow window, uint16_t message, uintptr_t wParam,
                                     intptr_t lParam);
bool WindowHasWaitingMessage(TbWindow window);
bool TakeEngineInternal(TbWindow window, uintptr_t& wParam, intptr_t& lParam);

}  // namespace tb
