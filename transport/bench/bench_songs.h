// The songs the playing and rendering benchmarks share, written as Standard MIDI Files.
#pragma once

#include <string>

namespace cx {

// 64 tracks of eighth notes on all sixteen channels, each track with its own program, 30
// seconds at 120 beats per minute, so 64 notes start together on every eighth. False when the
// file could not be written.
bool WriteDenseSong(const std::string& path);

// A long song with few voices: ten minutes at 120 beats per minute of four tracks on four
// channels (piano, bass, strings, flute), each playing one note a beat, so that no more than
// four notes ever sound at once.
bool WriteSparseSong(const std::string& path);

}  // namespace cx
