#pragma once
// The texts of the last-error codes, and the saved text of the last failed MCI command.

#include <cstdint>
#include <string>

namespace tb {

// The text of a code 0..31; "" for anything else.
const char* ErrorText(uint16_t code);

// Client side: keeps an MCI layer's error text for X13 (at most 255 characters) and sets code 30.
void SetMciError(const std::string& text);

}  // namespace tb
