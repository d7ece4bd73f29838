// The editors' commands on hex tracks: what each leaves, and that one Undo takes it back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "song/memory.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/event_commands.h"
#include "trackops/testing/hex_track.h"

namespace cx {
namespace {

using testing::HexTrackOf;
using testing::LoadHexTrack;
using testing::ParseHexTrack;

// Builds the edited event from a text that must hold at least one event, as the first is taken
// unchecked. It carries no long data; a test that needs some sets it afterwards.
EditedEvent Edited(const char* text) {
    return EditedEvent{ParseHexTrack(text)[0], std::nullopt};
}

struct Case {
    const char* name;
    // Both texts are compared with the formatted track character by character, so they must be
    // written just as FormatHexTrack prints them.
    const char* before;
    std::function<void(Song&)> command;
    const char* after;
};

class EventCommands : public ::testing::Test {
  protected:
    // Runs one command on a newly made one-track song and compares the track before and after as
    // text. The song stays in the fixture, so a test can go on working with it.
    void Run(const Case& c) {
        SCOPED_TRACE(c.name);
        song = std::make_unique<Song>();
        song->trackCount = 1;
        LoadHexTrack(*song, 0, c.before);
        song->messages.Take();
        c.command(*song);
        EXPECT_EQ(HexTrackOf(*song, 0), c.after);
        // Loading is kept out of Undo, so after a command that changes nothing there is no step to
        // take back, and Undo is tried only where the two texts differ.
        if (std::string(c.before) != c.after) {
            ASSERT_EQ(Undo(*song), 0);
            EXPECT_EQ(HexTrackOf(*song, 0), c.before);
        }
    }

    std::unique_ptr<Song> song;
};

// Two notes share the time 78 and only the first is selected, so the cases show how events at
// equal times are told apart and kept in order.
constexpr const char* kTrack = "0/90 3C 40 77, 78/90* 40 40 77, 78/90 43 40 77, F0/B0 7 64 0";

// Moving the first event from 0 to 10 with the shift adds 10 to each later time: 78 becomes 88 and
// F0 becomes 100. Without the shift, the note sent to 100 passes the event at F0 and has to be put
// after it.
std::vector<Case> EditCases() {
    return {
        {"a later time with Shift Following Events moves every later event", kTrack,
         [](Song& s) { ChangeEvent(s, 0, Edited("10/90 3D 41 77"), true); },
         "10/90 3D 41 77, 88/90* 40 40 77, 88/90 43 40 77, 100/B0 7 64 0"},
        {"a later time without it moves the note alone", kTrack,
         [](Song& s) { ChangeEvent(s, 0, Edited("100/90 3C 40 77"), false); },
         "78/90* 40 40 77, 78/90 43 40 77, F0/B0 7 64 0, 100/90 3C 40 77"},
        {"the selected mark stays with the event", kTrack,
         [](Song& s) { ChangeEvent(s, 1, Edited("78/91 41 7F 10"), false); },
         "0/90 3C 40 77, 78/91* 41 7F 10, 78/90 43 40 77, F0/B0 7 64 0"},
    };
}

// A note's value is its length less one: a duration of 60 is stored as 3B, which is 59. The note
// at 78 then ends at 78 + 3C = B4, the next event moves there, and the one at F0 moves by the same
// 3C to 12C.
std::vector<Case> StepEntryCases() {
    // With one event selected, a chord pulls the later events along: moving 78 to 0 brings F0 down
    // to 78. With several selected, only those move and the event at 78 between them keeps its
    // time, so the order changes.
    return {
        {"duration moves the chord tone after the note to its end", kTrack,
         [](Song& s) { SetNoteDuration(s, 1, 60); },
         "0/90 3C 40 77, 78/90* 40 40 3B, B4/90 43 40 77, 12C/B0 7 64 0"},
        {"duration of the last note has nothing to move", "0/90 3C 40 77",
         [](Song& s) { SetNoteDuration(s, 0, 30); }, "0/90 3C 40 1D"},
        {"duration of anything but a note does nothing", kTrack,
         [](Song& s) { SetNoteDuration(s, 3, 30); }, kTrack},
        {"rest moves the event and every later one", kTrack,
         [](Song& s) { InsertRest(s, 2, 0x10); },
         "0/90 3C 40 77, 78/90* 40 40 77, 88/90 43 40 77, 100/B0 7 64 0"},
        {"chord of one event starts it with the one before",
         "0/90 3C 40 77, 78/90* 40 40 77, F0/B0 7 64 0", [](Song& s) { ChordSelected(s); },
         "0/90 3C 40 77, 0/90* 40 40 77, 78/B0 7 64 0"},
        {"chord of several starts them with the first",
         "0/90* 3C 40 77, 78/90 40 40 77, F0/B0* 7 64 0", [](Song& s) { ChordSelected(s); },
         "0/90* 3C 40 77, 0/B0* 7 64 0, 78/90 40 40 77"},
        {"chord of event 0 starts it at 0", "20/90* 3C 40 77, 78/90 40 40 77",
         [](Song& s) { ChordSelected(s); }, "0/90* 3C 40 77, 58/90 40 40 77"},
        {"delete takes every selected event", "0/90* 3C 40 77, 78/90 40 40 77, F0/B0* 7 64 0",
         [](Song& s) { DeleteSelectedEvents(s); }, "78/90 40 40 77"},
        {"insert at a row of the same time goes before it", kTrack,
         [](Song& s) { InsertNewEvent(s, Edited("78/C0 5 FF 0"), 1); },
         "0/90 3C 40 77, 78/C0 5 FF 0, 78/90* 40 40 77, 78/90 43 40 77, F0/B0 7 64 0"},
    };
}

TEST_F(EventCommands, EditsMoveTheEventOrEverythingAfterIt) {
    for (const Case& c : EditCases()) Run(c);
}

TEST_F(EventCommands, StepEntryCommands) {
    for (const Case& c : StepEntryCases()) Run(c);
}

// Every unlock moves the NoteArray and spoils the old block, so an edit that still reads an
// event through a pointer taken before the unlock gets a wrong time (or a sanitizer report).
TEST_F(EventCommands, NoEditReadsTheTrackThroughAPointerKeptPastItsUnlock) {
    // The switch is not tied to a song, so it would stay on for later tests. The destructor turns
    // it off however this test ends.
    struct Moving {
        Moving() { SetMoveNotesOnUnlock(true); }
        ~Moving() { SetMoveNotesOnUnlock(false); }
    } moving;
    for (const Case& c : EditCases()) Run(c);
    for (const Case& c : StepEntryCases()) Run(c);
}

TEST_F(EventCommands, GroupEdit) {
    const char* kGroup = "0/90* 3C 40 77, 10/B0 7 64 0, 20/91* 40 7E 0, 30/A0* 7F 10 0";
    // The first selected event moves from 0 to 20 and the other selected ones by the same 20.
    // Offsets come before percentages: velocity 40 gives (64 + 10) * 50% = 37, or 25 in hex, and
    // 7E gives 136 / 2 = 68, or 44, so the sum is not cut to 127 before it is halved. The stored
    // length 77 gives (119 + 1) * 2 = 240, or F0. The pressure event takes just the new time and
    // channel.
    GroupEdit all;
    all.firstTime = 0x20;
    all.channel = 4;
    all.transpose = 2;
    all.velocityOffset = 10;
    all.velocityPercent = 50;
    all.lengthOffset = 1;
    all.lengthPercent = 200;
    const Case cases[] = {
        {"every field, in order, on the selected events only", kGroup,
         [&](Song& s) { ApplyGroupEdit(s, all); },
         "10/B0 7 64 0, 20/94* 3E 25 F0, 40/94* 42 44 2, 50/A4* 7F 10 0"},
        {"neutral fields change nothing, not even a length of 0", kGroup,
         [](Song& s) { ApplyGroupEdit(s, GroupEdit{}); }, kGroup},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(EventCommands, LongDataIsReplacedAndUndoBringsTheOldTextBack) {
    Run({"a text gets new bytes", "0/20 1 0 0",
         [](Song& s) {
             EditedEvent text = Edited("0/20 5 0 0");
             text.longData = std::vector<uint8_t>{'l', 'a', 0};
             ChangeEvent(s, 0, text, false);
         },
         "0/20 5 0 1"});
    // Run has already undone its edit, so this goes on from the track as it was loaded. The first
    // text is set in a bracket of its own, which makes the second change a separate step, and one
    // Undo must stop at "la".
    Song& s = *song;
    UndoBegin(s, false);
    EditedEvent text = Edited("0/20 5 0 1");
    text.longData = std::vector<uint8_t>{'l', 'a', 0};
    ChangeEvent(s, 0, text, false);
    UndoEnd(s);
    EditedEvent again = Edited("0/20 5 0 1");
    again.longData = std::vector<uint8_t>{'d', 'o', 'h', 0};
    ChangeEvent(s, 0, again, false);
    const auto shown = [&s] {
        // The handle is read from the event on each call, since an edit or Undo may have put
        // another one there. The stored texts end in 0 because they are read as C strings.
        const LongHandle h = s.tracks[0].noteData()[0].value;
        return std::string(reinterpret_cast<const char*>(LockLong(s, 0, h)));
    };
    EXPECT_EQ(shown(), "doh");
    ASSERT_EQ(Undo(s), 0);
    EXPECT_EQ(shown(), "la");
    // One block must be left after Undo: the text that was taken back may not stay in the pool.
    EXPECT_EQ(s.tracks[0].subHeap->BlockCount(), 1u);
}

TEST_F(EventCommands, SearchFindsEachTypeBothWaysAndSaysWhenNoneIs) {
    song = std::make_unique<Song>();
    song->trackCount = 1;
    LoadHexTrack(*song, 0,
                 "0/0 0 0 2EE0, 0/10 4 2 0, 0/20 3 0 0, 0/C0 1 FF 0, 10/90 3C 40 77, "
                 "20/B0 7 64 0, 30/F0 F0 0 0, 40/90 3E 40 77, 50/E0 0 40 0");
    struct Search {
        uint32_t from;
        uint8_t type;
        bool forward;
        uint32_t found;
        bool notFound;
    };
    // The search starts beside the given event and not on it: from event 4, itself a note, the
    // next note forward is 7. When nothing is found the starting index comes back with the
    // message, as for E0 from event 8, the only one of its type.
    const Search searches[] = {
        {0, 0x90, true, 4, false},  {4, 0x90, true, 7, false}, {7, 0x90, false, 4, false},
        {8, 0x00, false, 0, false}, {0, 0xF0, true, 6, false}, {0, 0xE0, true, 8, false},
        {8, 0xE0, true, 8, true},   {0, 0xD0, true, 0, true},  {0, 0x30, false, 0, true},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(testing::FormatHexTrack(&song->tracks[0].noteData()[s.from], 1));
        // Messages of the previous search are taken away first, so the comparison sees those of
        // this search alone.
        song->messages.Take();
        EXPECT_EQ(SearchEventType(*song, s.from, s.type, s.forward), s.found);
        EXPECT_EQ(song->messages.Texts(),
                  s.notFound ? std::vector<std::string>{"Not found."} : std::vector<std::string>{});
    }
}

TEST_F(EventCommands, LookUpLastValueTakesTheLastMatchBeforeTheTime) {
    song = std::make_unique<Song>();
    song->trackCount = 1;
    LoadHexTrack(*song, 0,
                 "0/0 0 0 2EE0, 0/B0 7 10 0, 0/B0 A 20 0, 10/90 3C 33 77, 10/91 3C 44 77, "
                 "20/B0 7 30 0, 20/E0 0 0 0, 30/D0 5 0 0, 40/0 0 0 3A98");
    EXPECT_EQ(LookUpLastValue(*song, 0x50, 0x00, 0), 15000);
    EXPECT_EQ(LookUpLastValue(*song, 0x40, 0x00, 0), 12000);  // strictly before the time
    EXPECT_EQ(LookUpLastValue(*song, 0x50, 0x90, 0), 0x33);   // the channel counts
    EXPECT_EQ(LookUpLastValue(*song, 0x50, 0xB0, 7), 0x30);
    EXPECT_EQ(LookUpLastValue(*song, 0x20, 0xB0, 7), 0x10);
    EXPECT_EQ(LookUpLastValue(*song, 0x50, 0xB0, 0xA), 0x20);
    // Both data bytes are 0, the lowest wheel position, and the value is counted from the centre:
    // 0 - 8192.
    EXPECT_EQ(LookUpLastValue(*song, 0x50, 0xE0, 0), -8192);
    EXPECT_EQ(LookUpLastValue(*song, 0x50, 0xD0, 0), 5);
    // The track has controller 7 on the first channel only, and the lookup reports no value
    // instead of 0.
    EXPECT_EQ(LookUpLastValue(*song, 0x50, 0xB1, 7), std::nullopt);
}

TEST(NoteLengthTicks, DottedAndTripletAtTimebase120) {
    // A whole note is 4 * 120 = 480 ticks and an eighth 60, which a dot makes 90 and a triplet 40.
    // A 64th would be 7.5 and is cut to 7.
    EXPECT_EQ(NoteLengthTicks(120, 1, false, false), 480u);
    EXPECT_EQ(NoteLengthTicks(120, 8, true, false), 90u);
    EXPECT_EQ(NoteLengthTicks(120, 8, false, true), 40u);
    EXPECT_EQ(NoteLengthTicks(120, 64, false, false), 7u);
}

}  // namespace
}  // namespace cx
