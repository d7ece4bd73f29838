/*
 * Moves events between tracks and the clipboard, and takes spans of time out of tracks. A copy
 * builds the whole image in a buffer, header first and then the encoded blocks, and stores it only
 * when complete; a cut changes tracks only after the encoding has succeeded. A paste decodes a
 * block into a scratch array, treats its times as offsets from the paste position, and checks the
 * latest time they would reach in the song's timebase before the track's events change.
 */
#include "trackops/section_commands.h"

#include <algorithm>

#include "song/clipboard.h"
#include "song/codec.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/track_clipboard.h"
#include "trackops/track_operation.h"
#include "trackops/track_structure.h"
#include "trackops/value_ops.h"

namespace cx {

namespace {

ClipboardFormat SectionFormat() {
    return RegisterClipboardFormat(kFormatNameSection);
}

SectionHeader HeaderFor(const Song& song, uint16_t blocks, uint32_t length, uint16_t instance) {
    SectionHeader h;
    h.blockCount = blocks;
    h.timebase = song.ticksPerBeat;
    h.length = length;
    h.instance = instance;
    // Capped at 65535 to fit the 16-bit field; a paste compares it with the receiving song's wave
    // count.
    h.waveCount = static_cast<uint16_t>(std::min<size_t>(song.waves.size(), UINT16_MAX));
    return h;
}

// A buffer holding the header; false (with the message shown) when none could be had.
bool StartImage(const Song& song, std::vector<uint8_t>& buffer, const SectionHeader& header) {
    if (!AllocStreamBuffer(buffer)) {
        song.messages.Say(kMsgCopyNoMemory);
        return false;
    }
    buffer.resize(kSectionHeaderSize);
    WriteSectionHeader(buffer, header);
    return true;
}

// Appends one block of the track's events in `form`; false when memory ran out.
bool AppendBlock(Song& song, int track, StreamForm form, uint32_t eventCount,
                 std::vector<uint8_t>& buffer) {
    // The stream is written first, 12 bytes past the block's start, because its length is known
    // only afterwards. The first block begins at 16 and its stream at 28.
    const size_t offset = buffer.size();
    const uint32_t start = static_cast<uint32_t>(offset + kSectionBlockHeaderSize);
    uint32_t end = 0;
    {
        const TrackRead read(song, track);
        Track& t = song.tracks[track];
        end = ToMidi(song, t.noteData(), t.noteCount, buffer, start, track, form);
    }
    // No real end can be 0, as start is at least 28, so 0 is free to mean failure.
    if (end == 0) return false;
    WriteSectionBlockHeader(buffer, offset, end - start, eventCount);
    return true;
}

void StoreImage(std::vector<uint8_t>& buffer) {
    buffer.shrink_to_fit();
    Clipboard().Store(SectionFormat(), std::move(buffer));
}

// The section's events, From <= time <= To.
uint32_t CountInside(const TrackRead& read, uint32_t from, uint32_t to) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < read.count(); ++i) {
        const uint32_t time = read.notes()[i].time;
        n += (time >= from && time <= to) ? 1 : 0;
    }
    return n;
}

// The clipboard's section image, or nothing with the message shown.
std::optional<SectionImage> FetchImage(const Song& song, const char* missingMessage) {
    const std::vector<uint8_t>* block = Clipboard().Fetch(SectionFormat());
    if (block == nullptr) {
        song.messages.Say(missingMessage);
        return std::nullopt;
    }
    // The blocks point into the clipboard's own bytes, so nothing may be stored there while the
    // image is in use.
    std::optional<SectionImage> image = ReadSectionImage(block->data(), block->size());
    if (!image) song.messages.Say(kMsgClipboardInvalid);
    return image;
}

// Decodes a block into a scratch array, so that a stream that does not decode changes no track.
bool DecodeBlock(Song& song, int track, const SectionBlock& block, std::vector<Event>& out) {
    // The recorded count is the most that ToNote may write; the array is then cut to the number it
    // returns.
    out.assign(block.eventCount, Event{});
    if (block.eventCount == 0) return true;
    const int32_t got = ToNote(song, out.data(), block.eventCount, block.stream,
                               block.stream + block.streamLength, false, track);
    if (got < 0) {
        song.messages.Say(kMsgClipboardInvalid);
        return false;
    }
    out.resize(static_cast<size_t>(got));
    return true;
}

// Multiplies before dividing, to lose only the final fraction: 960 ticks at 480 become 960 * 96 /
// 480 = 192 at 96. ReadSectionImage refuses a source timebase of 0, so the division is defined.
uint64_t Rescale(uint64_t ticks, uint16_t songTimebase, uint16_t sourceTimebase) {
    return ticks * songTimebase / sourceTimebase;
}

void RemoveTrackSection(Song& song, int track, uint32_t from, uint32_t to) {
    TrackEdit edit(song, track);
    DeleteEvents(edit, [&](const Event& e) { return e.time >= from && e.time <= to; });
    Event* notes = edit.notes();
    // Both ends count: from 100 to 199 the span is 100, so an event at 200 goes to 100 and one at
    // 250 to 150. The events left lie before From or after To, so their order holds.
    const uint32_t span = to - from + 1;
    for (uint32_t i = 0; i < edit.track().noteCount; ++i)
        if (notes[i].time > to) notes[i].time -= span;
}

}  // namespace

// At 480 ticks per beat this is 15728640. Even at 65535 it is 2147450880, which still fits a
// signed 32-bit time.
uint64_t TrackTimeLimit(const Song& song) {
    return uint64_t{32768} * song.ticksPerBeat;
}

uint32_t SectionLength(const Song& song) {
    const uint32_t end = song.toTime == kOpenEnd ? SongLength(song) : song.toTime;
    return end >= song.fromTime ? end - song.fromTime + 1 : 0;
}

OpReport CopySection(Song& song, const std::vector<int>& tracks, bool cut, uint16_t instance) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    std::vector<uint8_t> buffer;
    if (!StartImage(
            song, buffer,
            HeaderFor(song, static_cast<uint16_t>(tracks.size()), SectionLength(song), instance))) {
        report.result = 1;
        return report;
    }
    const uint32_t from = song.fromTime;
    const uint32_t to = song.toTime;
    bool written = true;
    {
        WaitCursor wait;
        ShowOperationProgress(0, static_cast<uint16_t>(tracks.size()), 0);
        // The codec's section ends before To, but the section commands count To in: the event
        // lying there is counted, removed by a cut and fits in the gap a paste opens, so it is
        // copied as well.
        const uint32_t savedTo = song.toTime;
        // Only the encoder sees the raised To; the count and the cut use the copy taken above. An
        // open To stays as it is.
        if (to < kOpenEnd) song.toTime = to + 1;
        uint16_t done = 0;
        for (const int track : tracks) {
            const uint32_t n = CountInside(TrackRead(song, track), from, to);
            if (!AppendBlock(song, track, StreamForm::Section, n, buffer)) {
                written = false;
                break;
            }
            ShowOperationProgress(++done, 0xFFFF, 0);
        }
        song.toTime = savedTo;
        // A cut clears only once every block is safely in the image. It leaves the time in
        // place, as Clear Section does, so the later events keep their measures; taking the
        // time out is Delete Section's work.
        if (written && cut) {
            UndoBracket bracket(song);
            for (const int track : tracks) {
                ClearTrackSection(song, track, from, to);
                report.tracks.push_back(track);
            }
        }
        ShowOperationProgress(0, 0, 0);
    }
    if (!written) {
        song.messages.Say(kMsgCopyNoMemory);
        report.result = 1;
        return report;
    }
    // Reached only when all blocks were written, so a failed copy leaves the clipboard's earlier
    // contents.
    StoreImage(buffer);
    return report;
}

bool PasteSectionBlock(Song& song, int track, const SectionBlock& block, uint32_t at,
                       uint32_t length, uint16_t timebase, bool wavesAllowed) {
    Track& t = song.tracks[track];
    // Room is made before the notes pointer is taken, since growing can replace the array. The
    // count is an upper limit: wave events skipped below leave some of it unused.
    if (ReserveNotes(song, track, int64_t{t.noteCount} + block.eventCount) != 0) {
        song.messages.Say(kMsgPasteTooBig);
        return false;
    }
    std::vector<Event> pasted;
    if (!DecodeBlock(song, track, block, pasted)) return false;

    const uint16_t tpb = song.ticksPerBeat;
    const uint64_t gap = Rescale(length, tpb, timebase);
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    const uint32_t count = t.noteCount;
    // The first event at or after the paste point. Events exactly there move on with the later
    // ones, and the pasted ones go in before them.
    const uint32_t first = static_cast<uint32_t>(
        std::partition_point(notes, notes + count, [&](const Event& e) { return e.time < at; }) -
        notes);

    // Every moved or pasted time must stay below the limit before anything is changed.
    uint64_t latest = count > first ? notes[count - 1].time + gap : 0;
    // Kept events are packed to the front of the same array; kept never passes the event being
    // read, so nothing unread is overwritten.
    size_t kept = 0;
    for (const Event& e : pasted) {
        if (e.Type() == kTypeWave && !wavesAllowed) continue;
        Event& p = pasted[kept++];
        p = e;
        // A time too large for 32 bits is held at the maximum, so that it fails the limit check
        // below instead of wrapping to a small time that would pass.
        p.time = static_cast<uint32_t>(
            std::min<uint64_t>(at + Rescale(e.time, tpb, timebase), UINT32_MAX));
        // An open length is a marker, not a number of ticks, and must survive unscaled.
        if (p.Type() == kTypeNote && p.value != kOpenEnd)
            p.value = static_cast<uint32_t>(Rescale(p.value, tpb, timebase));
        latest = std::max<uint64_t>(latest, p.time);
    }
    if (latest >= TrackTimeLimit(song)) {
        edit.CloseWithoutCommit();
        song.messages.Say(kMsgPastePastTimeLimit, {track});
        return false;
    }

    // Times move first, then slots: with a gap of 384 and the paste point at 960, an event at 960
    // goes to 1344. Moving from the back keeps the overlapping ranges intact.
    for (uint32_t i = first; i < count; ++i) notes[i].time += static_cast<uint32_t>(gap);
    std::move_backward(notes + first, notes + count, notes + count + kept);
    std::copy(pasted.begin(), pasted.begin() + static_cast<std::ptrdiff_t>(kept), notes + first);
    t.noteCount = count + static_cast<uint32_t>(kept);
    // A foreign block may hold events past its own length; they are put in their places.
    edit.SortOnClose();
    return true;
}

OpReport PasteSection(Song& song, const std::vector<int>& tracks, uint16_t instance) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    const std::optional<SectionImage> image = FetchImage(song, kMsgClipboardNoData);
    if (!image) {
        report.result = 1;
        return report;
    }
    const SectionHeader& h = image->header;
    if (h.blockCount != tracks.size()) {
        song.messages.Say(kMsgPasteTrackCount,
                          {int{h.blockCount}, static_cast<int>(tracks.size())});
        report.result = 1;
        return report;
    }
    // Wave events are kept only when the image comes from this running program and the song has at
    // least as many waves as at the copy.
    const bool wavesAllowed = h.instance == instance && song.waves.size() >= h.waveCount;
    size_t next = 0;
    bool failed = false;
    report = RunOnTracks(song, tracks, OperationRegion::EntireTracks, [&](Song& s, int track) {
        // After a failure the remaining tracks are passed over. The block index advances once per
        // attempted track, which keeps blocks and tracks in step.
        if (failed) return false;
        failed = !PasteSectionBlock(s, track, image->blocks[next++], s.fromTime, h.length,
                                    h.timebase, wavesAllowed);
        return !failed;
    });
    if (failed) report.result = 1;
    return report;
}

OpReport RemoveSection(Song& song, const std::vector<int>& tracks) {
    const uint32_t from = song.fromTime;
    const uint32_t to = song.toTime;
    // A reversed range is nothing to do, not a failure. It must stop here, as To - From + 1 could
    // wrap.
    if (to < from) return {};
    return RunOnTracks(song, tracks, OperationRegion::EntireTracks, [&](Song& s, int track) {
        RemoveTrackSection(s, track, from, to);
        return true;
    });
}

OpReport CopySelection(Song& song, bool cut, uint16_t instance) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    const uint32_t selected = SelectionCount(song);
    if (selected == 0) return report;
    std::vector<uint8_t> buffer;
    if (!StartImage(song, buffer, HeaderFor(song, 1, 0, instance))) {
        report.result = 1;
        return report;
    }
    const int track = song.currentTrack;
    bool written;
    {
        WaitCursor wait;
        written = AppendBlock(song, track, StreamForm::Selection, selected, buffer);
    }
    if (!written) {
        song.messages.Say(kMsgCopyNoMemory);
        report.result = 1;
        return report;
    }
    // Stored before the cut, so the events are on the clipboard before they leave the track.
    StoreImage(buffer);
    if (cut) {
        report = RunOnTracks(song, {track}, OperationRegion::SelectedEvents, [](Song& s, int t) {
            TrackEdit edit(s, t);
            DeleteEvents(edit, [](const Event& e) { return e.Selected(); });
            return true;
        });
        song.selection = EventSelection{};
    }
    return report;
}

OpReport PasteSelection(Song& song, const PasteSelectionParams& params, uint16_t instance) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    report.result = 1;
    const std::optional<SectionImage> image = FetchImage(song, kMsgClipboardReadError);
    if (!image) return report;
    const SectionHeader& h = image->header;
    if (h.blockCount != 1) {
        song.messages.Say(kMsgPasteTrackCount, {int{h.blockCount}, 1});
        return report;
    }
    report.result = 0;
    const SectionBlock& block = image->blocks[0];
    // A block without events is a success that opens no undo bracket.
    if (block.eventCount == 0) return report;
    const int track = song.currentTrack;
    Track& t = song.tracks[track];
    if (ReserveNotes(song, track, int64_t{t.noteCount} + block.eventCount) != 0) {
        song.messages.Say(kMsgPasteTooBig);
        report.result = 1;
        return report;
    }
    WaitCursor wait;
    // The decoded texts go to the track's pool, which the bracket saves for Undo.
    UndoBracket bracket(song);
    TrackEdit edit(song, track);
    std::vector<Event> pasted;
    bool ok = DecodeBlock(song, track, block, pasted);
    uint64_t latest = 0;
    // The final times are worked out in advance, because the events enter the track with their
    // source ticks and are converted there.
    for (const Event& e : pasted)
        latest =
            std::max(latest, params.startTime + Rescale(e.time, song.ticksPerBeat, h.timebase));
    if (ok && latest >= TrackTimeLimit(song)) {
        song.messages.Say(kMsgPastePastTimeLimit, {track});
        ok = false;
    }
    if (!ok) {
        edit.CloseWithoutCommit();
        bracket.Close();
        report.result = 1;
        return report;
    }
    // The old selection must go first: the passes below find the pasted events by their selected
    // flag and would otherwise change older events too.
    DeselectAll(song);
    for (Event& e : pasted) e.flags |= kSelectedFlag;
    // Appended past the last event with unconverted times; the sort on closing puts them in order.
    std::copy(pasted.begin(), pasted.end(), edit.notes() + t.noteCount);
    t.noteCount += static_cast<uint32_t>(pasted.size());
    edit.SortOnClose();
    edit.Commit();
    RecountSelection(song);

    const auto selectedOnly = OperationRegion::SelectedEvents;
    if (h.instance != instance || song.waves.size() < h.waveCount)
        FilterTrackEvents(song, track, selectedOnly, FilterEventsParams{kFilterWave});
    if (h.timebase != song.ticksPerBeat) {
        // Scaled before the start time is added, or that would be scaled too: from 480 to 96, an
        // event at 960 goes to 192, then with a start of 1000 to 1192.
        for (const TransformKind kind :
             {TransformKind::EventStartingTime, TransformKind::NoteLength})
            TransformTrack(song, track, selectedOnly,
                           TransformParams{kind, 0, 0, song.ticksPerBeat, h.timebase});
    }
    if (params.startTime != 0)
        TransformTrack(song, track, selectedOnly,
                       TransformParams{TransformKind::EventStartingTime, 0,
                                       static_cast<int32_t>(params.startTime), 1, 1});
    // The track stores its channel one lower than ChannelChoice counts it, so a stored 0 is chosen
    // as 1.
    if (params.useTrackChannel)
        ChangeTrackChannel(song, track, selectedOnly, ChannelChoice{t.channel + 1, 1, 16});
    // Counted again because the passes may have removed or moved events.
    RecountSelection(song);
    bracket.Close();
    report.tracks.push_back(track);
    Notify(song, SongChange::ForTime(ChangeKind::Position, params.startTime));
    return report;
}

}  // namespace cx
