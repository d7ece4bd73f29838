/*
 * Holds one block of bytes in memory under a format number. A caller gets the number for a name,
 * stores a block under it, and can fetch it only with that same number until the slot is emptied
 * or overwritten.
 */
#include "song/clipboard.h"

#include <string>
#include <utility>

namespace cx {

ClipboardFormat RegisterClipboardFormat(std::string_view name) {
    // Registered formats are numbered from 0xC000 on, as the system's were.
    static std::vector<std::string> names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<ClipboardFormat>(0xC000 + i);
    names.emplace_back(name);
    return static_cast<ClipboardFormat>(0xC000 + names.size() - 1);
}

void ClipboardSlot::Empty() {
    has_ = false;
    format_ = 0;
    // Swapping with a temporary releases the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(block_);
}

void ClipboardSlot::Store(ClipboardFormat format, std::vector<uint8_t> block) {
    block_ = std::move(block);
    format_ = format;
    has_ = true;
}

const std::vector<uint8_t>* ClipboardSlot::Fetch(ClipboardFormat format) const {
    return Holds(format) ? &block_ : nullptr;
}

ClipboardSlot& Clipboard() {
    static ClipboardSlot slot;
    return slot;
}

}  // namespace cx
