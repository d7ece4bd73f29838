/*
 * Turns hexadecimal text into a song's track and a track back into such text, so a test can state
 * its input and its expected result as strings. Loading parses the whole text first, then copies
 * the events in under an undo bracket and a track edit. A string compared with the formatted
 * result has to match it exactly: capital digits, a two-digit status and ", " between events.
 */
#pragma once
// Tracks written as text for tests: events separated by ",", each "time/status d1 d2 value" in
// hexadecimal, with "*" after the status for a selected event ("78/90* 3C 40 77").

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx::testing {

// Pieces of nothing but spaces are skipped, so an empty text gives no events. Numbers left out at
// the end of an event stay 0.
inline std::vector<Event> ParseHexTrack(std::string_view text) {
    std::vector<Event> events;
    std::string all(text);
    std::stringstream items(all);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.find_first_not_of(' ') == std::string::npos) continue;
        unsigned time = 0, status = 0, d1 = 0, d2 = 0, value = 0;
        char star = ' ';
        const size_t slash = item.find('/');
        std::sscanf(item.c_str(), "%x", &time);
        std::string rest = item.substr(slash + 1);
        if (const size_t at = rest.find('*'); at != std::string::npos) {
            star = '*';
            // The scan below stops at the first character that is no hex digit: with the star left
            // in, "90* 3C 40 77" would give the status alone and leave the rest 0.
            rest[at] = ' ';
        }
        std::sscanf(rest.c_str(), "%x %x %x %x", &status, &d1, &d2, &value);
        events.push_back(Event{time, static_cast<uint8_t>(status), static_cast<uint8_t>(d1),
                               static_cast<uint8_t>(d2),
                               static_cast<uint8_t>(star == '*' ? kSelectedFlag : 0), value});
    }
    return events;
}

inline std::string FormatHexTrack(const Event* events, uint32_t count) {
    std::string out;
    char buffer[64];
    for (uint32_t i = 0; i < count; ++i) {
        const Event& e = events[i];
        std::snprintf(buffer, sizeof buffer, "%s%X/%02X%s %X %X %X", i ? ", " : "", e.time,
                      e.status, e.Selected() ? "*" : "", e.data1, e.data2, e.value);
        out += buffer;
    }
    return out;
}

inline std::string HexTrackOf(const Song& song, int track) {
    const Track& t = song.tracks[static_cast<size_t>(track)];
    return FormatHexTrack(t.noteData(), t.notes ? t.noteCount : 0);
}

// Fills the track outside Undo's reach and makes it current.
inline void LoadHexTrack(Song& song, int track, std::string_view text) {
    const std::vector<Event> events = ParseHexTrack(text);
    {
        const UndoBracket bracket(song, true);
        ReserveNotes(song, track, static_cast<int64_t>(events.size()) + 1);
        TrackEdit edit(song, track);
        std::copy(events.begin(), events.end(), edit.notes());
        edit.track().noteCount = static_cast<uint32_t>(events.size());
    }
    song.currentTrack = track;
    // The selected flags came in with the copied events, so the song's selection is counted again
    // once the edit and the bracket are closed.
    RecountSelection(song);
}

}  // namespace cx::testing
