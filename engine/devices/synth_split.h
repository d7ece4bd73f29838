// Which synthesizer instance plays a message when the notes of a song are shared out among
// several instances rendering side by side. Every instance hears everything a channel is told
// (programs, controllers, pitch wheel, pressure, system exclusive), so each holds every channel
// as one instance alone would; only the notes are shared out. A key stays with the instance
// that first played it, so a note struck again while it still sounds meets its earlier voice
// there, as it would in one instance. Where voices of different keys act on each other, the
// notes of the channel stay together: the drum channel (a closed hi-hat cuts the open one), a
// channel in mono, legato or portamento mode (a note glides from the one before), and, after a
// system-exclusive message that may make any channel a drum part, every channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tb {

class NoteSplit {
  public:
    static constexpr int kEveryPart = -1;

    explicit NoteSplit(size_t parts) noexcept : parts_(parts < kMaxParts ? parts : kMaxParts) {
        for (auto& channel : keyPart_) channel.fill(kEveryPart);
        channelPart_.fill(kEveryPart);
    }

    // The instance that plays the short message (status in the low byte, then data 1 and 2),
    // or kEveryPart.
    int PartFor(uint32_t message) noexcept;
    // A system-exclusive message on its way to every instance.
    void SystemExclusive(const uint8_t* data, size_t size) noexcept;
    // The voices an instance has sounding: a key nobody has played yet goes to the instance
    // with the fewest.
    void SetLoad(size_t part, unsigned voices) noexcept;

  private:
    static constexpr size_t kMaxParts = 16;
    static constexpr size_t kDrumChannel = 9;

    int NotePart(size_t channel, size_t key) noexcept;
    int LeastLoaded() noexcept;

    size_t parts_;
    std::array<std::array<int, 128>, 16> keyPart_{};  // the instance of each key's last note
    std::array<int, 16> channelPart_{};  // the instance of a channel whose notes stay together
    std::array<bool, 16> together_{};    // mono, legato or portamento was asked for
    bool allTogether_ = false;
    std::array<unsigned, kMaxParts> load_{};  // voices of each instance, as last told
};

}  // namespace tb
