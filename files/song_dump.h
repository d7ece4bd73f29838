#pragma once
// The song as the program holds it, as plain text: the form `cxtool dump` prints and scripts
// read. One line for the song, then for every track one line of its settings followed by one
// line per event of its NoteArray.
//
//   # song timebase=T tracks=N key=K minor=M
//   # track I name="..." instrument="..." port=P channelMode=M channel=C events=E end=T
//     transpose=X velocity=V loops=L delay=D                      (all on one line)
//   I <tab> time <tab> status (two upper-case hex digits) <tab> data1 <tab> data2 <tab> value
//     <tab> long data
//
// Numbers are decimal and as stored (ports and channels count from 0). The long data is the
// text of a text or MCI event in double quotes without its terminating zero, with \" \\ \n
// and \xHH for other bytes below 32 or above 126; the bytes of a system-exclusive event as
// upper-case hex pairs without spaces; empty for every other event.

#include <string>

#include "song/song.h"

namespace cx {

// Appends the dump of the song to `out`. Tracks that were not expanded yet are expanded.
void DumpSong(Song& song, std::string& out);

// Text in double quotes with the escapes above.
std::string QuoteText(const uint8_t* bytes, size_t count);

}  // namespace cx
