// Sections and selections through the clipboard: copy, cut, paste, remove, and the images a
// paste must refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "song/clipboard.h"
#include "trackops/section_commands.h"
#include "trackops/section_format.h"
#include "trackops/tests/op_test_support.h"
#include "trackops/track_clipboard.h"

namespace cx::op_test {
namespace {

// Given to the copy and paste calls alike, so both sides of a test agree on it.
constexpr uint16_t kThisCopy = 7;

class SectionTest : public OpTest {
  protected:
    void SetUp() override {
        OpTest::SetUp();
        Clipboard().Empty();
    }
    void TearDown() override { Clipboard().Empty(); }

    // Both ends belong to the section: 480 to 959 covers 480 ticks, and an event at 959 is in it.
    void SetFromTo(uint32_t from, uint32_t to) {
        song->fromTime = from;
        song->toTime = to;
    }
    std::vector<uint8_t> Image() const {
        const auto* block = Clipboard().Fetch(RegisterClipboardFormat(kFormatNameSection));
        return block ? *block : std::vector<uint8_t>{};
    }
    // Stores raw bytes under the section format without going through a copy, which lets a test
    // offer a damaged image.
    void PutImage(std::vector<uint8_t> bytes) {
        Clipboard().Store(RegisterClipboardFormat(kFormatNameSection), std::move(bytes));
    }
};

// `from` and `to` bound the copy, in ticks of the source timebase. The paste goes in at 0, and
// `pasted` is the whole target track afterwards, in ticks of the target timebase.
struct RoundTrip {
    const char* name;
    uint16_t sourceTimebase, targetTimebase;
    uint32_t from, to;
    std::vector<E> source, target, pasted;
};

class SectionRoundTrip : public SectionTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SectionRoundTrip, PastesTheSectionIntoAGapAtFrom) {
    const RoundTrip& c = GetParam();
    song->ticksPerBeat = c.sourceTimebase;
    const int source = AddTrack(c.source);
    const int target = AddTrack(c.target);
    SetFromTo(c.from, c.to);
    ASSERT_FALSE(CopySection(*song, {source}, false, kThisCopy).Failed());
    EXPECT_EQ(Events(source), c.source);

    // The timebase changes between copy and paste. Events already in the target keep their ticks;
    // the pasted ones and the gap are rescaled.
    song->ticksPerBeat = c.targetTimebase;
    SetFromTo(0, kOpenEnd);
    const OpReport pasted = PasteSection(*song, {target}, kThisCopy);
    ASSERT_FALSE(pasted.Failed());
    EXPECT_EQ(Events(target), c.pasted);
    EXPECT_TRUE(pasted.messages.Empty());
    // One Undo must remove the pasted events and close the gap together.
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(Events(target), c.target);
}

// A paste first moves the target's events up by the rescaled section length, then puts in the
// section's events at their offsets from From. In CoarseToFineTimebase the factor is 480 / 96 = 5:
// the 96 ticks from 96 to 191 open a gap of 480, so the target's event goes from 10 to 490, the
// event at 150 lands at (150 - 96) * 5 = 270, and the note's length 48 becomes 240. The value
// 12000 of the event with status 0 is not a length and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionRoundTrip,
    ::testing::Values(
        RoundTrip{"ToEndsTheSection",
                  120,
                  120,
                  480,
                  959,
                  {{480, 0x90, 60, 100, 120}, {960, 0x90, 62, 100, 120}},
                  {{0, 0x90, 40, 90, 60}},
                  {{0, 0x90, 60, 100, 120}, {480, 0x90, 40, 90, 60}}},
        // An event lying at To is part of the section and fits in its gap.
        RoundTrip{"AnEventAtToIsCopied",
                  120,
                  120,
                  0,
                  479,
                  {{0, 0xB0, 7, 100}, {479, 0xB1, 10, 64}, {480, 0xB0, 7, 1}},
                  {{0, 0xC0, 5}},
                  {{0, 0xB0, 7, 100}, {479, 0xB1, 10, 64}, {480, 0xC0, 5}}},
        RoundTrip{"CoarseToFineTimebase",
                  96,
                  480,
                  96,
                  191,
                  {{96, 0x90, 60, 100, 48}, {150, 0x00, 0, 0, 12000}},
                  {{10, 0x90, 40, 90, 5}},
                  {{0, 0x90, 60, 100, 240}, {270, 0x00, 0, 0, 12000}, {490, 0x90, 40, 90, 5}}},
        RoundTrip{"FineToCoarseTimebase",
                  480,
                  96,
                  0,
                  959,
                  {{0, 0x90, 60, 100, 480}, {485, 0xE0, 0, 64}},
                  {{0, 0xD0, 9}},
                  {{0, 0x90, 60, 100, 96}, {97, 0xE0, 0, 64}, {192, 0xD0, 9}}},
        // From beyond the song's end copies an empty section: nothing moves.
        RoundTrip{"EmptySection",
                  120,
                  120,
                  5000,
                  kOpenEnd,
                  {{0, 0x90, 60, 100, 10}},
                  {{0, 0xC0, 5}},
                  {{0, 0xC0, 5}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SectionTest, ImagesFromAnotherTimeSignatureCarryTicksNotMeasures) {
    // The image counts ticks only: a section copied under 3/4 pastes at the same tick offsets.
    song->timeSigMap.entries = {{0, 1, 3, 2}};
    const int source = AddTrack({{360, 0x90, 60, 100, 10}, {720, 0x90, 61, 100, 10}});
    const int target = AddTrack({});
    // The event at 360 has offset 0 and so lands on the new From, 480. The one at 720 is a tick
    // past To and stays out.
    SetFromTo(360, 719);
    CopySection(*song, {source}, false, kThisCopy);
    song->timeSigMap.entries = {{0, 1, 4, 2}};
    SetFromTo(480, kOpenEnd);
    PasteSection(*song, {target}, kThisCopy);
    EXPECT_EQ(Events(target), (std::vector<E>{{480, 0x90, 60, 100, 10}}));
}

TEST_F(SectionTest, CutClearsTheSectionInPlaceAndUndoBringsItBack) {
    const std::vector<E> events = {{0, 0x90, 60, 100, 10},
                                   {480, 0x90, 61, 100, 10},
                                   {959, 0xB0, 1, 2},
                                   {960, 0x90, 62, 100, 10}};
    const int t = AddTrack(events);
    // Takes in the events at 480 and 959, one on each boundary, and leaves out the one at 960.
    SetFromTo(480, 959);
    ASSERT_FALSE(CopySection(*song, {t}, true, kThisCopy).Failed());
    // The event after the section keeps its time: a cut leaves a gap, it does not close it.
    EXPECT_EQ(Events(t), (std::vector<E>{{0, 0x90, 60, 100, 10}, {960, 0x90, 62, 100, 10}}));
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(Events(t), events);
    // What was cut is in the clipboard whole, the event at To included.
    const int other = AddTrack({});
    // The Undo above restored the track but left the clipboard alone, so the cut events can still
    // be pasted. From is 0, so 959 arrives as 959 - 480 = 479.
    SetFromTo(0, kOpenEnd);
    PasteSection(*song, {other}, kThisCopy);
    EXPECT_EQ(Events(other), (std::vector<E>{{0, 0x90, 61, 100, 10}, {479, 0xB0, 1, 2}}));
}

TEST_F(SectionTest, RemoveSectionClosesTheGapOnEverySelectedTrack) {
    const int a = AddTrack({{0, 0x90, 60, 1, 5}, {100, 0x90, 61, 1, 5}, {201, 0x90, 62, 1, 5}});
    const int b = AddTrack({{99, 0xC0, 1}, {200, 0xC0, 2}, {250, 0xC0, 3}});
    // Both ends are removed, so the gap is 200 - 100 + 1 = 101 ticks: 201 closes up to 100 and 250
    // to 149. The event at 99 lies before the section and keeps its time.
    SetFromTo(100, 200);
    RemoveSection(*song, {a, b});
    EXPECT_EQ(Events(a), (std::vector<E>{{0, 0x90, 60, 1, 5}, {100, 0x90, 62, 1, 5}}));
    EXPECT_EQ(Events(b), (std::vector<E>{{99, 0xC0, 1}, {149, 0xC0, 3}}));
}

TEST_F(SectionTest, PasteSectionNeedsOneSelectedTrackPerBlock) {
    const int a = AddTrack({{0, 0xC0, 1}});
    const int b = AddTrack({{0, 0xC0, 2}});
    const int c = AddTrack({{0, 0xC0, 3}});
    CopySection(*song, {a, b, c}, false, kThisCopy);
    host.Clear();
    notices->Clear();
    // Three blocks meet two tracks. The counts have to be compared before anything is written, as
    // the first track must still hold just its own event.
    const OpReport pasted = PasteSection(*song, {a, b}, kThisCopy);
    EXPECT_TRUE(pasted.Failed());
    EXPECT_EQ(
        pasted.messages.Texts(),
        std::vector<std::string>{"Cannot paste 3 tracks into 2 tracks.  Select the correct number "
                                 "of tracks before trying again."});
    EXPECT_EQ(Events(a), (std::vector<E>{{0, 0xC0, 1}}));
}

// One damaged image and the single message its refusal must give.
struct BadImage {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no section in the clipboard
    const char* message;
};

// The length is passed in because the images contain zero bytes, at which a plain C string would
// end.
std::vector<uint8_t> Bytes(const char* text, size_t n) {
    return std::vector<uint8_t>(text, text + n);
}

// A good one-block image holding a program change at 0; the cases below spoil it.
std::vector<uint8_t> GoodImage() {
    // The literal is split before "CX T" for a reason: C is a hexadecimal digit, so written in one
    // piece it would be taken into the \x00 escape in front of it. The 35 bytes are a 16-byte
    // header, a 12-byte block header and a 7-byte stream, and the offsets in the refusal cases
    // rest on this layout.
    return Bytes(
        "CX H\x01\x00\x78\x00\x0a\x00\x00\x00\x07\x00\x00\x00"
        "CX T\x07\x00\x00\x00\x01\x00\x00\x00"
        "\x00\xc0\x05\x00\xff\x2f\x00",
        35);
}
// Changes one byte of a fresh good image, so each case has a single fault. `at` must be below 35.
std::vector<uint8_t> Spoilt(size_t at, uint8_t value) {
    std::vector<uint8_t> b = GoodImage();
    b[at] = value;
    return b;
}
// Keeps the first `n` bytes. `n` must not exceed 35, as resize would then add zeros instead of
// cutting.
std::vector<uint8_t> Cut(size_t n) {
    std::vector<uint8_t> b = GoodImage();
    b.resize(n);
    return b;
}

class SectionRefusal : public SectionTest, public ::testing::WithParamInterface<BadImage> {};

TEST_P(SectionRefusal, ChangesNothingAndSaysWhy) {
    const BadImage& c = GetParam();
    const std::vector<E> events = {{0, 0x90, 60, 100, 10}, {50, 0xC0, 1}};
    const int t = AddTrack(events);
    song->currentTrack = t;
    // Empty bytes stand for a clipboard without a section, so nothing is stored, not even an empty
    // image.
    if (!c.bytes.empty()) PutImage(c.bytes);
    const OpReport pasted = PasteSection(*song, {t}, kThisCopy);
    EXPECT_TRUE(pasted.Failed());
    EXPECT_EQ(Events(t), events);
    // A refused paste must not leave an Undo step behind. This can be checked because AddTrack
    // builds its track outside what Undo can take back.
    EXPECT_FALSE(UndoAvailable(*song));
    EXPECT_EQ(pasted.messages.Texts(), std::vector<std::string>{c.message});
}

// The cuts fall just inside a boundary: 15 is one byte short of the header, 24 leaves 8 of the
// block header's 12 bytes, and 34 drops the last byte of the stream. Setting byte 6 to 0 clears
// the only nonzero byte of the timebase, and setting byte 4 to 2 announces a second block that
// does not follow.
INSTANTIATE_TEST_SUITE_P(
    Images, SectionRefusal,
    ::testing::Values(BadImage{"NoSection", {}, kMsgClipboardNoData},
                      BadImage{"ForeignHeader", Spoilt(3, 'X'), kMsgClipboardInvalid},
                      BadImage{"ShortHeader", Cut(15), kMsgClipboardInvalid},
                      BadImage{"ZeroTimebase", Spoilt(6, 0), kMsgClipboardInvalid},
                      BadImage{"ForeignBlock", Spoilt(16, 'x'), kMsgClipboardInvalid},
                      BadImage{"BlockHeaderCut", Cut(24), kMsgClipboardInvalid},
                      BadImage{"StreamPastTheEnd", Cut(34), kMsgClipboardInvalid},
                      BadImage{"MissingBlock", Spoilt(4, 2), kMsgClipboardInvalid}),
    [](const auto& param) { return std::string(param.param.name); });

// Shows that the unspoilt image is accepted, so the refusals above come from the damage and not
// from the image itself. The gap of 10 ticks moves the note from 0 to 10.
TEST_F(SectionTest, TheGoodImageOfTheRefusalTablePastes) {
    const int t = AddTrack({{0, 0x90, 60, 100, 10}});
    PutImage(GoodImage());
    ASSERT_FALSE(PasteSection(*song, {t}, kThisCopy).Failed());
    EXPECT_EQ(Events(t), (std::vector<E>{{0, 0xC0, 5, kNoBank}, {10, 0x90, 60, 100, 10}}));
}

TEST_F(SectionTest, APasteThatWouldPassTheTimeLimitLeavesTheTrack) {
    // 100 ticks below 32768 * 120, so the first paste, which moves this event up by 10, still
    // fits.
    const uint32_t last = 32768u * 120 - 100;
    const std::vector<E> events = {{0, 0x90, 60, 100, 10}, {last, 0xC0, 1}};
    const int t = AddTrack(events);
    PutImage(GoodImage());  // opens a gap of 10 ticks
    EXPECT_FALSE(PasteSection(*song, {t}, kThisCopy).Failed());
    // After the first paste the note is event 1. Moving it to last + 95 and cutting the count to 2
    // makes it the last event, and another gap of 10 would put it at last + 105, 5 ticks past
    // 32768 * 120.
    song->tracks[t].noteData()[1].time = last + 95;
    song->tracks[t].noteCount = 2;
    const std::vector<E> now = Events(t);
    host.Clear();
    notices->Clear();
    const OpReport pasted = PasteSection(*song, {t}, kThisCopy);
    EXPECT_TRUE(pasted.Failed());
    EXPECT_EQ(Events(t), now);
    ASSERT_EQ(pasted.messages.Texts().size(), 1u);
}

TEST_F(SectionTest, SelectionPastesAtTheStartTimeSelectedAndOnTheTracksChannel) {
    const int source = AddTrack(
        {{100, 0x90, 60, 100, 10, true}, {200, 0xB2, 7, 90, 0, true}, {300, 0x90, 62, 100, 10}});
    song->currentTrack = source;
    // AddTrack writes the selected flags straight into the events, so the song's selection has to
    // be counted again before a command relies on it.
    RecountSelection(*song);
    ASSERT_FALSE(CopySelection(*song, false, kThisCopy).Failed());

    const int target = AddTrack({{0, 0x99, 36, 100, 10}, {1000, 0x99, 38, 100, 10, true}});
    song->currentTrack = target;
    song->tracks[target].channelMode = kOneChannel;
    song->tracks[target].channel = 9;
    RecountSelection(*song);
    // The first selected event goes to 500 and the other keeps its distance of 100, landing at
    // 600. Channel 9 of the target replaces their own, so 90 becomes 99 and B2 becomes B9. No gap
    // is opened: the event at 1000 stays put and only loses its selection to the pasted ones.
    ASSERT_FALSE(PasteSelection(*song, {500, true}, kThisCopy).Failed());
    EXPECT_EQ(Events(target), (std::vector<E>{{0, 0x99, 36, 100, 10},
                                              {500, 0x99, 60, 100, 10, true},
                                              {600, 0xB9, 7, 90, 0, true},
                                              {1000, 0x99, 38, 100, 10}}));
    EXPECT_EQ(SelectionCount(*song), 2u);
    // The last position reported is the start of the paste, not its end.
    EXPECT_EQ(notices->Of(ChangeKind::Position).back().time, 500);
}

TEST_F(SectionTest, SelectionRescalesToTheSongsTimebaseAndCutCanBeUndone) {
    song->ticksPerBeat = 96;
    const std::vector<E> events = {
        {96, 0x90, 60, 100, 48, true}, {192, 0xC0, 3, 0, 0, true}, {300, 0xC0, 4}};
    const int t = AddTrack(events);
    song->currentTrack = t;
    RecountSelection(*song);
    ASSERT_FALSE(CopySelection(*song, true, kThisCopy).Failed());
    EXPECT_EQ(Events(t), (std::vector<E>{{300, 0xC0, 4}}));
    EXPECT_EQ(SelectionCount(*song), 0u);
    ASSERT_EQ(Undo(*song), 0);
    // The comparison includes the selected flags, so Undo must bring back the selection as well as
    // the events.
    EXPECT_EQ(Events(t), events);

    // The image was made at 96 ticks, so everything grows by 5: the distance 192 - 96 = 96 becomes
    // 480 and the length 48 becomes 240. The first event lands on the paste time, 0, whatever its
    // time was in the source.
    song->ticksPerBeat = 480;
    const int target = AddTrack({});
    song->currentTrack = target;
    RecountSelection(*song);
    PasteSelection(*song, {0, false}, kThisCopy);
    EXPECT_EQ(Events(target),
              (std::vector<E>{{0, 0x90, 60, 100, 240, true}, {480, 0xC0, 3, 0, 0, true}}));
}

TEST_F(SectionTest, PasteSelectionWantsExactlyOneBlock) {
    const int a = AddTrack({{0, 0xC0, 1}});
    const int b = AddTrack({{0, 0xC0, 2}});
    // A section copy can be offered to PasteSelection, as both commands read the same clipboard
    // format. Two blocks are refused because the selection goes into the current track alone.
    CopySection(*song, {a, b}, false, kThisCopy);
    host.Clear();
    notices->Clear();
    song->currentTrack = a;
    const OpReport tooMany = PasteSelection(*song, {0, false}, kThisCopy);
    EXPECT_TRUE(tooMany.Failed());
    EXPECT_EQ(
        tooMany.messages.Texts(),
        std::vector<std::string>{"Cannot paste 2 tracks into 1 tracks.  Select the correct number "
                                 "of tracks before trying again."});
    Clipboard().Empty();
    host.Clear();
    notices->Clear();
    // With an empty clipboard the message is the read error, not the no-data message that
    // PasteSection gives in the same situation.
    const OpReport none = PasteSelection(*song, {0, false}, kThisCopy);
    EXPECT_TRUE(none.Failed());
    EXPECT_EQ(none.messages.Texts(), std::vector<std::string>{kMsgClipboardReadError});
}

}  // namespace
}  // namespace cx::op_test
