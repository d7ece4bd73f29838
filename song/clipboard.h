#pragma once
// The program's own one-slot clipboard: a format number and one block.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace cx {

using ClipboardFormat = uint32_t;

inline constexpr std::string_view kFormatNameSmf = "Standard MIDI File";
inline constexpr std::string_view kFormatNameSection = "Cantabrix Section";
inline constexpr ClipboardFormat kFormatWave = 12;  // the system's wave format number

// The number registered for a format name; the same name always gives the same number.
ClipboardFormat RegisterClipboardFormat(std::string_view name);

class ClipboardSlot {
  public:
    bool Open() { return true; }
    void Close() {}
    void Empty();
    // Frees the block held before and keeps this one.
    void Store(ClipboardFormat format, std::vector<uint8_t> block);
    // The block when the slot holds this format, nothing otherwise.
    const std::vector<uint8_t>* Fetch(ClipboardFormat format) const;
    bool Holds(ClipboardFormat format) const { return has_ && format_ == format; }

  private:
    bool has_ = false;
    ClipboardFormat format_ = 0;
    std::vector<uint8_t> block_;
};

// The slot of this program.
ClipboardSlot& Clipboard();

}  // namespace cx
