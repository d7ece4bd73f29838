#pragma once
// Small tracks written as event lists, for the tests of the whole-track operations.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx::op_test {

// An event as a test writes it: time, status, data1, data2, value, selected.
struct E {
    uint32_t time;
    uint8_t status;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t value = 0;
    bool selected = false;

    bool operator==(const E&) const = default;
};

inline void PrintTo(const E& e, std::ostream* os) {
    char text[80];
    std::snprintf(text, sizeof text, "{%u %02X %u %u %u%s}", e.time, e.status, e.data1, e.data2,
                  e.value, e.selected ? " sel" : "");
    *os << text;
}

class OpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
    }

    // A new track holding `events`, made outside anything Undo could take back.
    int AddTrack(const std::vector<E>& events) {
        const int t = song->trackCount;
        {
            const UndoBracket bracket(*song, true);
            EXPECT_EQ(ReserveNotes(*song, t, static_cast<int64_t>(events.size()) + 1), 0);
            TrackEdit edit(*song, t);
            Event* notes = edit.notes();
            for (size_t i = 0; i < events.size(); ++i) {
                const E& e = events[i];
                notes[i] = Event{
                    e.time, e.status, e.data1, e.data2, uint8_t(e.selected ? kSelectedFlag : 0),
                    e.value};
            }
            song->tracks[t].noteCount = static_cast<uint32_t>(events.size());
            // The empty slot becomes a track only by an event; an empty track is given one and
            // loses it again.
            if (events.empty()) {
                notes[0] = Event{0, 0x90, 60, 64, 0, 10};
                song->tracks[t].noteCount = 1;
                edit.Commit();
                TrackEdit again(*song, t);
                again.track().noteCount = 0;
            }
        }
        host.Clear();
        notices->Clear();
        return t;
    }

    std::vector<E> Events(int track) const {
        std::vector<E> out;
        const Track& t = song->tracks[track];
        for (uint32_t i = 0; i < t.noteCount; ++i) {
            const Event& e = t.noteData()[i];
            out.push_back({e.time, e.status, e.data1, e.data2, e.value, e.Selected()});
        }
        return out;
    }

    TestHost host;
    std::unique_ptr<Song> song;
    std::unique_ptr<NoticeLog> notices;
};

}  // namespace cx::op_test
