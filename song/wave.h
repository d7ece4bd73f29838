#pragma once
// A WAVE sound of the song's wave table. A WAVE event's value is an index into the table.

#include <cstdint>
#include <string>
#include <vector>

namespace cx {

enum WaveState : uint16_t {
    kWaveIdle = 0,
    kWavePrepared = 1,
    kWavePlaying = 2,
    kWaveUnplayable = 3,  // no installed device can play this format
};

struct Wave {
    std::string name;  // the file-name part of its path, or "Clipboard WAVE"; < 60 bytes
    std::vector<uint8_t> samples;  // the "data" chunk bytes (dataSize is samples.size())
    uint16_t state = kWaveIdle;
    uint16_t number = 0;          // from the last renumbering, or as read from the file
    uint32_t duration = 0;        // hundredths of a second
    std::vector<uint8_t> format;  // the "fmt " chunk bytes
    std::vector<uint8_t> fact;    // the "fact" chunk bytes; empty when none
    uint32_t stream = 0;          // the audio output stream while prepared or playing; 0 when none

    uint32_t dataSize() const { return static_cast<uint32_t>(samples.size()); }
};

}  // namespace cx
