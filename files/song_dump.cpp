/*
 * Writes a song as tab-separated text, appending everything to one string owned by the caller.
 * DumpSong prints the song line, then takes the tracks in order and holds a TrackRead on each
 * while it prints the settings line and the events. The small helpers append in place and add no
 * line ends, so each line is closed by the function that began it. Nothing is ever cleared from
 * the string, so several dumps can follow each other in it.
 */
#include "files/song_dump.h"

#include <charconv>
#include <cstdint>

#include "song/codec.h"
#include "song/track_edit.h"

namespace cx {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendNumber(std::string& out, int64_t value) {
    // The longest int64_t, -9223372036854775808, takes 20 characters, so to_chars cannot run out
    // of room and its error code needs no check. It writes no terminating zero, hence the append
    // by range.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendHexByte(std::string& out, uint8_t b) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

void AppendField(std::string& out, const char* name, int64_t value) {
    out += ' ';
    out += name;
    out += '=';
    AppendNumber(out, value);
}

void AppendTrackLine(std::string& out, const Track& t, int index) {
    out += "# track ";
    AppendNumber(out, index);
    out += " name=";
    out += QuoteText(reinterpret_cast<const uint8_t*>(t.name.data()), t.name.size());
    out += " instrument=";
    out += QuoteText(reinterpret_cast<const uint8_t*>(t.instrument.data()), t.instrument.size());
    AppendField(out, "port", t.port);
    AppendField(out, "channelMode", t.channelMode);
    AppendField(out, "channel", t.channel);
    AppendField(out, "events", t.noteCount);
    AppendField(out, "end", t.endTime);
    AppendField(out, "transpose", t.transpose);
    AppendField(out, "velocity", t.velocityAdjust);
    AppendField(out, "loops", t.loops);
    AppendField(out, "delay", t.delay);
    out += '\n';
}

void AppendLongData(std::string& out, const Song& song, int track, const Event& e) {
    // Returning early leaves the last column empty, but the tab before it is already written, so
    // event lines keep the same number of columns.
    if (!e.HasLongData() || e.value == 0) return;
    const uint8_t* bytes = LockLong(song, track, e.value);
    if (bytes == nullptr) return;
    size_t size = LongSize(song, track, e.value);
    if (e.Type() == kTypeSysEx) {
        for (size_t i = 0; i < size; ++i) AppendHexByte(out, bytes[i]);
        return;
    }
    // Only one zero at the very end is dropped; a zero earlier in the text comes out as \x00.
    if (size > 0 && bytes[size - 1] == 0) --size;
    out += QuoteText(bytes, size);
}

}  // namespace

std::string QuoteText(const uint8_t* bytes, size_t count) {
    std::string out = "\"";
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            // Tested before the control range, which would otherwise turn a line feed into \x0A.
            out += "\\n";
        } else if (c < 32 || c > 126) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

void DumpSong(Song& song, std::string& out) {
    out += "# song";
    AppendField(out, "timebase", song.ticksPerBeat);
    AppendField(out, "tracks", song.trackCount);
    AppendField(out, "key", song.songKey);
    AppendField(out, "minor", song.minorKey);
    out += '\n';
    for (int i = 0; i < song.trackCount; ++i) {
        Track& t = song.tracks[i];
        // Opened before the settings line is printed: a packed track is expanded here, and both
        // that line and the loop below need its real noteCount.
        const TrackRead read(song, i);
        const Event* events = read.notes();
        AppendTrackLine(out, t, i);
        for (uint32_t n = 0; n < t.noteCount; ++n) {
            const Event& e = events[n];
            AppendNumber(out, i);
            out += '\t';
            AppendNumber(out, e.time);
            out += '\t';
            AppendHexByte(out, e.status);
            out += '\t';
            AppendNumber(out, e.data1);
            out += '\t';
            AppendNumber(out, e.data2);
            out += '\t';
            AppendNumber(out, e.value);
            out += '\t';
            AppendLongData(out, song, i, e);
            out += '\n';
        }
    }
}

}  // namespace cx
