#pragma once
// The program's numbered texts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace cx {

inline constexpr std::string_view kMissingString = "Error loading from String Table!";
inline constexpr std::string_view kBoxCaption = "Cantabrix Professional";

// The text of a string-table number, or nothing when the table has no such entry.
std::optional<std::string_view> LoadProgramString(uint32_t id);

}  // namespace cx
