/*
 * Gives the codec tests a fresh song per test and short ways to move between hex text, packed
 * streams and event arrays. A test fills a track with SetStream or SetEvents, runs the codec
 * through Expand, WriteFile or a direct call, and compares strings, so that a failed check shows
 * readable bytes or events. The song holds a pointer to the fixture's options, so a change to them
 * is seen by the next codec call. LongData must be put in the track's SubHeap with Long before
 * events that name its handle are written.
 */
#pragma once
// Fixture and helpers shared by the codec tests: streams are written as hex text, events are
// compared through a readable one-line form.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "options/settings.h"
#include "song/codec.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/testing/test_host.h"

namespace cx::testing_codec {

// Pairs up the hex digits in order and skips whatever else is in the text, so spaces can group
// bytes freely: "0A 3C" and "0A3C" both give 10, 60. high keeps the first digit of a pair and is
// -1 while none waits. A last digit without a partner is dropped.
inline std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const uint8_t* bytes, size_t n) {
    std::string text;
    char buffer[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// "time status data1 data2 value", with the value in decimal; flags only when set.
inline std::string Describe(const Event& e) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%u %02X %02X %02X %u", e.time, e.status, e.data1, e.data2,
                  e.value);
    std::string text = buffer;
    if (e.flags != 0) text += " flags " + std::to_string(e.flags);
    return text;
}

// value comes before flags here, while Event's own initializer has flags first.
inline Event Ev(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint32_t value = 0,
                uint8_t flags = 0) {
    return Event{time, status, data1, data2, flags, value};
}

class CodecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        song = std::make_unique<Song>();
        song->options = &options;
        NewSong(*song);
        host.Clear();
    }
    // A gate set by a test that stopped early would otherwise still refuse memory in the next
    // test.
    void TearDown() override { SetAllocationGate(nullptr); }

    Track& T(int track) { return song->tracks[track]; }

    void SetStream(int track, std::string_view hex) { T(track).packed = Hex(hex); }

    std::vector<std::string> Events(int track) {
        std::vector<std::string> out;
        const Track& t = T(track);
        for (uint32_t i = 0; i < t.noteCount; ++i) out.push_back(Describe((*t.notes)[i]));
        return out;
    }

    // The events with the bytes of their LongData in place of the handles.
    std::vector<std::string> EventsWithData(int track) {
        std::vector<std::string> out;
        const Track& t = T(track);
        for (uint32_t i = 0; i < t.noteCount; ++i) {
            Event e = (*t.notes)[i];
            std::string data;
            if (e.HasLongData() && e.value != 0) {
                data = " [" + ToHex(t.subHeap->Data(e.value), t.subHeap->Size(e.value)) + "]";
                // The handle is cleared since it depends on the order of allocation, and the bytes
                // now stand for it.
                e.value = 0;
            }
            out.push_back(Describe(e) + data);
        }
        return out;
    }

    // Expands a stream into the track and gives its events.
    std::vector<std::string> Expand(int track, std::string_view hex) {
        SetStream(track, hex);
        EXPECT_EQ(ExpandTrack(*song, track), 0);
        return Events(track);
    }

    // Puts events into an expanded, changed track.
    void SetEvents(int track, const std::vector<Event>& events) {
        Track& t = T(track);
        // An existing heap is kept, as handles from earlier Long calls point into it.
        if (!t.subHeap) t.subHeap = std::make_unique<SubHeap>();
        t.notes = events;
        // Spare slots follow the events, so noteCount and not the array's size says how many there
        // are.
        if (t.notes->size() < 100) t.notes->resize(100, Event{});
        t.noteCount = static_cast<uint32_t>(events.size());
        t.changed = 1;
    }

    LongHandle Long(int track, std::string_view bytes) {
        Track& t = T(track);
        if (!t.subHeap) t.subHeap = std::make_unique<SubHeap>();
        return t.subHeap->AllocCopy(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size()));
    }

    std::string LongText(int track, LongHandle handle) {
        const SubHeap& pool = *T(track).subHeap;
        return std::string(reinterpret_cast<const char*>(pool.Data(handle)), pool.Size(handle));
    }

    // The file form of the track's events as hex.
    std::string WriteFile(int track, StreamForm form = StreamForm::File) {
        std::vector<uint8_t> out;
        Track& t = T(track);
        const uint32_t end = ToMidi(*song, t.noteData(), t.noteCount, out, 0, track, form);
        EXPECT_EQ(end, out.size());
        return ToHex(out);
    }

    TestHost host;
    // The options this fixture's song is read and written under.
    Settings options;
    // Declared after options, so it is destroyed first and its pointer to them stays valid for its
    // whole life.
    std::unique_ptr<Song> song;
};

}  // namespace cx::testing_codec
