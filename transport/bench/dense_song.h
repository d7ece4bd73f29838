// The dense song the playing and rendering benchmarks share: 64 tracks of eighth notes on all
// sixteen channels, each track with its own program, 30 seconds at 120 beats per minute, so 64
// notes start together on every eighth.
#pragma once

#include <string>

namespace cx {

// Writes the song as a Standard MIDI File at `path`; false when it could not be written.
bool WriteDenseSong(const std::string& path);

}  // namespace cx
