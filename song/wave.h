#pragma once
// A WAVE sound of the song's wave table. The song model only counts and numbers them; loading,
// saving and playing them belongs to the song files and the transport.

#include <cstdint>
#include <string>
#include <vector>

namespace cx {

struct Wave {
    std::string name;               // at most 60 characters
    std::vector<uint8_t> format;    // the RIFF "fmt " chunk bytes
    std::vector<uint8_t> fact;      // the "fact" chunk bytes, when the sound has one
    std::vector<uint8_t> samples;   // the "data" chunk bytes
    uint32_t duration = 0;          // in ticks at the song's tempo, worked out when added
};

}  // namespace cx
