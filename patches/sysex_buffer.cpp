/*
 * Holds system-exclusive bytes in a block of fixed size, of which the first length_ bytes count.
 * Load and Paste fill it from the start, Filter shrinks it in place, and Save and CopyText read
 * it. New content is checked in a separate vector before it is copied in, which is what keeps the
 * old data after a failure. SplitSysexMessages works on plain bytes and shares no state with the
 * class.
 */
#include "patches/sysex_buffer.h"

#include <cstdio>
#include <fstream>

#include "files/safe_file.h"
#include "options/settings.h"

namespace cx {

namespace {

std::string Format(const char* format, const std::string& text) {
    char out[1024];
    std::snprintf(out, sizeof out, format, text.c_str());
    return out;
}

// Blanks, line breaks, ";" comments and hexadecimal digits only.
bool IsHexText(std::string_view text) {
    bool comment = false;
    for (const char c : text) {
        if (comment) {
            comment = c != '\n';
            continue;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (c == ';')
            comment = true;
        else if (!hex && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

}  // namespace

SysexBuffer::SysexBuffer(size_t kilobytes) {
    if (kilobytes < 1) kilobytes = 1;
    if (kilobytes > kMaxSysexBufferKilobytes) kilobytes = kMaxSysexBufferKilobytes;
    // No method resizes bytes_ after this, so its size serves as the capacity.
    bytes_.assign(kilobytes * 1024, 0);
}

std::string SysexBuffer::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Format("An error occured while opening the sysex file: %s", path);
    // One byte beyond the capacity is enough to tell a file that is too big from one that just
    // fits.
    std::vector<uint8_t> file(bytes_.size() + 1);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const size_t size = static_cast<size_t>(in.gcount());
    // A file shorter than the request sets the end and fail bits, which is the normal case here;
    // only the bad bit means a read error.
    if (in.bad()) return Format("An error occured while opening the sysex file: %s", path);
    if (size > bytes_.size())
        return Format(
            "Sysex file %s is too big to load.  Increase the size of the buffer using "
            "the MIDI System Exclusive Customize command and try again.",
            path);
    std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size), bytes_.begin());
    length_ = size;
    return {};
}

std::string SysexBuffer::Save(const std::string& path) const {
    SafeFileWriter file;
    if (!file.Create(path) || !file.Write(bytes_.data(), length_) ||
        file.Commit({}) != SafeFileWriter::Status::Ok)
        return Format("An error occured while writing the sysex file: %s", path) +
               (file.Error() != 0 ? "\n" + file.ErrorText() : std::string());
    return {};
}

// Works in place because kept never runs ahead of i. For example 90 3C 40 F0 41 F8 10 F7 becomes
// F0 41 10 F7: the note bytes lie outside a message, and F8 is dropped without ending the one it
// interrupts.
void SysexBuffer::Filter() {
    size_t kept = 0;
    bool inside = false;
    for (size_t i = 0; i < length_; ++i) {
        const uint8_t b = bytes_[i];
        if (b >= 0xF8) continue;  // real-time bytes may fall anywhere, even inside a message
        if (b == 0xF0) {
            inside = true;
        } else if (b & 0x80) {
            const bool ends = b == 0xF7 && inside;
            inside = false;
            if (!ends) continue;
        } else if (!inside) {
            continue;
        }
        bytes_[kept++] = b;
    }
    length_ = kept;
}

std::string SysexBuffer::CopyText() const {
    if (length_ == 0) return {};
    std::string text;
    text.reserve(length_ * 3 + length_ / 16 + 2);
    for (size_t i = 0; i < length_; ++i) {
        text += FormatHexBytes(&bytes_[i], 1, false);
        text += (i % 16 == 15) ? "\r\n" : " ";
    }
    // An unfinished last line ends in a blank, which gives way to the line break; a full line
    // already has its break.
    if (length_ % 16 != 0) {
        text.pop_back();
        text += "\r\n";
    }
    return text;
}

std::string SysexBuffer::Paste(std::string_view text) {
    if (!IsHexText(text))
        return "The data in the clipboard is invalid - an illegal character was seen while "
               "reading it.";
    std::vector<uint8_t> parsed(bytes_.size());
    const size_t count = ParseHexBytes(text, parsed.data(), parsed.size());
    std::copy(parsed.begin(), parsed.begin() + static_cast<std::ptrdiff_t>(count), bytes_.begin());
    length_ = count;
    return {};
}

std::vector<SysexPiece> SplitSysexMessages(const uint8_t* data, size_t length) {
    std::vector<SysexPiece> pieces;
    size_t start = 0;
    // F0 01 F7 F0 02 gives the pieces {0, 3} and {3, 2}. Together the pieces cover every byte
    // once, and no data gives no pieces.
    for (size_t i = 0; i < length; ++i) {
        if (data[i] != 0xF7) continue;
        pieces.push_back({start, i + 1 - start});
        start = i + 1;
    }
    if (start < length) pieces.push_back({start, length - start});
    return pieces;
}

}  // namespace cx
