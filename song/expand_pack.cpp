// Moving a whole track between its two forms: expanding the PackedStream into a NoteArray and
// packing a changed NoteArray back into a PackedStream.
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "song/codec.h"
#include "song/codec_internal.h"
#include "song/host.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/track_edit.h"

namespace cx {

int ExpandTrack(Song& song, int track) {
    ScanTrack(song, track);
    Track& t = song.tracks[track];

    t.notes.reset();
    t.noteCount = 0;
    t.subHeap.reset();
    try {
        t.subHeap = std::make_unique<SubHeap>();
    } catch (const std::bad_alloc&) {
        return 1;
    }
    std::vector<Event> notes;
    if (!AllocNoteArray(notes, int64_t{t.eventCount})) return 1;
    t.notes = std::move(notes);

    if (t.packed) {
        WaitCursor wait;
        const uint8_t* begin = t.packed->data();
        const int32_t count =
            codec::ToNoteInto(song, t.noteData(), t.noteCapacity(), begin, begin + t.packed->size(),
                              true, track, codec::LongTarget::FreshPool);
        if (count < 0) {
            // A half-decoded track is no use to anyone; the next lock tries again.
            t.notes.reset();
            t.subHeap.reset();
            return 1;
        }
        t.noteCount = static_cast<uint32_t>(count);
    }
    // The stream's count sized the array; the track holds what was decoded (bank selects go
    // into their program changes).
    t.eventCount = t.noteCount;
    RecalcTrack(song, track);
    return 0;
}

int PackTrack(Song& song, int track) {
    Track& t = song.tracks[track];
    if (!t.changed) return 0;
    std::vector<uint8_t> stream;
    uint32_t end = 0;
    {
        // A track flagged changed before it was ever expanded is expanded from the stream that
        // is about to be replaced.
        const TrackRead read(song, track);

        // Until the new stream exists the old one stays, and the track stays flagged: the
        // NoteArray is then the only current copy, and the next pack tries again instead of
        // taking a missing or stale stream as up to date.
        if (!AllocStreamBuffer(stream)) {
            song.messages.Say(kMsgNotEnoughMemory);
            return 1;
        }
        WaitCursor wait;
        end = ToMidi(song, t.noteData(), t.noteCount, stream, 0, track, StreamForm::File);
    }
    if (end == 0 || !TryResizeExact(stream, end)) {
        song.messages.Say(kMsgNotEnoughMemory);
        return 1;
    }
    t.changed = 0;
    t.packed = std::move(stream);
    ScanTrack(song, track);
    t.eventCount = t.noteCount;
    return 0;
}

}  // namespace cx
