#include "engine/devices/synth_split.h"

#include <initializer_list>

namespace tb {

namespace {

constexpr uint8_t kPortamento = 65;
constexpr uint8_t kLegato = 68;
constexpr uint8_t kMonoMode = 126;

// The resets of General MIDI (1 and 2), GS and XG, which make no channel a drum part of its own.
bool IsKnownReset(const uint8_t* data, size_t size) noexcept {
    const auto is = [&](std::initializer_list<int> bytes, size_t deviceAt) {
        if (size != bytes.size()) return false;
        size_t i = 0;
        for (const int byte : bytes) {
            if (i != deviceAt && data[i] != byte) return false;
            ++i;
        }
        return true;
    };
    return is({0xF0, 0x7E, 0, 0x09, 0x01, 0xF7}, 2) || is({0xF0, 0x7E, 0, 0x09, 0x03, 0xF7}, 2) ||
           is({0xF0, 0x41, 0, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, 2) ||
           (is({0xF0, 0x43, 0, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, 2) && (data[2] & 0xF0) == 0x10);
}

}  // namespace

int NoteSplit::PartFor(uint32_t message) noexcept {
    const auto status = static_cast<uint8_t>(message & 0xFF);
    if (status < 0x80 || status >= 0xF0 || parts_ < 2) return kEveryPart;
    const size_t channel = status & 0x0F;
    const auto data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    const auto data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
    switch (status & 0xF0) {
        case 0x90:
            if (data2 != 0) return NotePart(channel, data1);
            [[fallthrough]];
        case 0x80:
        case 0xA0:
            // A key nobody played has no voice anywhere, so everyone may hear of it.
            return keyPart_[channel][data1];
        case 0xB0:
            if ((data1 == kPortamento || data1 == kLegato) && data2 >= 64)
                together_[channel] = true;
            if (data1 == kMonoMode) together_[channel] = true;
            return kEveryPart;
        default:
            return kEveryPart;
    }
}

void NoteSplit::SystemExclusive(const uint8_t* data, size_t size) noexcept {
    if (!IsKnownReset(data, size)) allTogether_ = true;
}

int NoteSplit::NotePart(size_t channel, size_t key) noexcept {
    int& part = keyPart_[channel][key];
    if (channel == kDrumChannel || together_[channel] || allTogether_) {
        // With the instance of the channel's notes so far, so a glide starts from the right one.
        if (channelPart_[channel] == kEveryPart)
            channelPart_[channel] = part != kEveryPart ? part : LeastLoaded();
        part = channelPart_[channel];
        return part;
    }
    if (part == kEveryPart) part = LeastLoaded();
    channelPart_[channel] = part;
    return part;
}

void NoteSplit::SetLoad(size_t part, unsigned voices) noexcept {
    if (part < parts_) load_[part] = voices;
}

int NoteSplit::LeastLoaded() noexcept {
    size_t chosen = 0;
    for (size_t i = 1; i < parts_; ++i) {
        if (load_[i] < load_[chosen]) chosen = i;
    }
    // A note's voices, until the instance says how many it has.
    load_[chosen] += 2;
    return static_cast<int>(chosen);
}

}  // namespace tb
