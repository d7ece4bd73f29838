#pragma once
// Small routines every part of the program shares.

#include <cstdint>

namespace cx {

struct Song;

// floor(a * b / d) of unsigned 32-bit values with an exact 64-bit product; the low 32 bits of
// the quotient. d must not be 0.
uint32_t MulDivUnsigned(uint32_t a, uint32_t b, uint32_t d);

// Restores the time order of the track's NoteArray. Stable: events with equal times keep
// their relative order.
void SortTrackEvents(Song& song, int track);

}  // namespace cx
