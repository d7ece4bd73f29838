#pragma once
// A bounds-checked walk over a Standard MIDI File track-chunk body. It never reads past the
// bytes it was given; every caller that decodes a PackedStream goes through it.

#include <cstdint>

#include "song/vlq.h"

namespace cx {

enum class ItemKind : uint8_t {
    Meta,       // FF type length payload (end of track included, metaType 0x2F)
    SysEx,      // F0 or F7, length, payload
    Channel,    // 0x80..0xEF with one or two data bytes
    BadStatus,  // a system status byte F1..FE and the data bytes MIDI gives it; `status` holds
                // it. It is no event a track keeps, and the running status stays as it was.
    NoStatus,   // a data byte with no running status; `status` holds the byte
    Truncated,  // the data ended inside an event
};

struct StreamItem {
    ItemKind kind = ItemKind::Truncated;
    uint32_t time = 0;        // running time after this item's delta
    uint8_t status = 0;       // FF, F0/F7, the channel status, or the offending byte
    bool statusByte = false;  // a channel message's status byte was present (not running)
    uint8_t metaType = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;              // 0 for program change and channel pressure
    const uint8_t* data = nullptr;  // meta and system-exclusive payload
    uint32_t length = 0;
};

class StreamWalker {
  public:
    StreamWalker(const uint8_t* begin, const uint8_t* end) : p_(begin), end_(end) {}

    // Reads the next item. False when the data is used up (nothing was read). After an item of
    // kind NoStatus or Truncated, or a meta item 0x2F, the caller normally stops; after
    // BadStatus the stream goes on.
    bool Next(StreamItem& item) {
        if (p_ >= end_) return false;
        uint32_t delta;
        if (!ReadVlq(delta)) return Truncate(item);
        // Times stop at the largest tick instead of wrapping, so they never run backwards.
        time_ = delta > UINT32_MAX - time_ ? UINT32_MAX : time_ + delta;
        item = StreamItem{};
        item.time = time_;
        if (p_ >= end_) return Truncate(item);
        const uint8_t b = *p_;
        if (b == 0xFF) {
            ++p_;
            if (p_ >= end_) return Truncate(item);
            item.kind = ItemKind::Meta;
            item.status = 0xFF;
            item.metaType = *p_++;
            return Payload(item);
        }
        if (b == 0xF0 || b == 0xF7) {
            ++p_;
            item.kind = ItemKind::SysEx;
            item.status = b;
            return Payload(item);
        }
        if (b > 0xF0) {
            ++p_;
            item.kind = ItemKind::BadStatus;
            item.status = b;
            // Time code quarter frames and song select carry one data byte, song position two;
            // a byte that is no data byte already belongs to what follows.
            const int data = b == 0xF2 ? 2 : (b == 0xF1 || b == 0xF3) ? 1 : 0;
            for (int i = 0; i < data && p_ < end_ && *p_ < 0x80; ++i) ++p_;
            return true;
        }
        if (b & 0x80) {
            running_ = b;
            item.statusByte = true;
            ++p_;
        } else if (running_ == 0) {
            ++p_;
            item.kind = ItemKind::NoStatus;
            item.status = b;
            return true;
        }
        item.kind = ItemKind::Channel;
        item.status = running_;
        if (p_ >= end_) return Truncate(item);
        item.data1 = *p_++;
        const uint8_t type = running_ & 0xF0;
        if (type != 0xC0 && type != 0xD0) {
            if (p_ >= end_) return Truncate(item);
            item.data2 = *p_++;
        }
        return true;
    }

    uint32_t Time() const { return time_; }
    uint8_t RunningStatus() const { return running_; }
    const uint8_t* Position() const { return p_; }

    bool ReadVlq(uint32_t& value) { return GetVlq(p_, end_, value); }

  private:
    bool Payload(StreamItem& item) {
        uint32_t length;
        if (!ReadVlq(length)) return Truncate(item);
        if (length > static_cast<uint64_t>(end_ - p_)) return Truncate(item);
        item.data = p_;
        item.length = length;
        p_ += length;
        return true;
    }
    bool Truncate(StreamItem& item) {
        item.kind = ItemKind::Truncated;
        item.time = time_;
        p_ = end_;
        return true;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint32_t time_ = 0;
    uint8_t running_ = 0;
};

}  // namespace cx
