#include "trackops/commit_take.h"

#include <algorithm>
#include <iterator>

#include "song/codec.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/track_operation.h"

namespace cx {

namespace {

// The slot a take is decoded in: not track 0, whose stream would carry song-wide values.
constexpr int kTakeSlot = 1;

bool InTrim(const Event& e, const TakeTrim& trim) {
    return e.time >= trim.before && e.time < trim.after;
}

std::vector<Event> Trimmed(const RecordedTake& take, const TakeTrim& trim) {
    std::vector<Event> kept;
    kept.reserve(take.events.size());
    std::copy_if(take.events.begin(), take.events.end(), std::back_inserter(kept),
                 [&](const Event& e) { return InTrim(e, trim); });
    return kept;
}

// The take's long data copied into the destination's pool, the events pointed at the copies.
// On failure the copies made so far are freed and the take keeps its own handles.
bool CopyLongData(Song& song, int track, const SubHeap* pool, std::vector<Event>& events) {
    std::vector<std::pair<size_t, LongHandle>> copied;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (!e.HasLongData() || e.value == 0 || !pool || !pool->Holds(e.value)) continue;
        const LongHandle handle = CopyLongInTrack(song, track, pool, e.value);
        if (handle == 0) {
            for (const auto& [index, made] : copied) FreeLong(song, track, made);
            return false;
        }
        copied.emplace_back(i, handle);
    }
    for (const auto& [index, made] : copied) events[index].value = made;
    return true;
}

// Merges the sorted take into the sorted events of the track, from the back, in the room the
// array already has: at equal times the track's own events stay first.
void MergeFromBack(Event* notes, uint32_t count, const std::vector<Event>& take) {
    int64_t i = int64_t{count} - 1;
    int64_t j = static_cast<int64_t>(take.size()) - 1;
    int64_t k = i + j + 1;
    while (j >= 0) {
        if (i >= 0 && notes[i].time > take[static_cast<size_t>(j)].time)
            notes[k--] = notes[i--];
        else
            notes[k--] = take[static_cast<size_t>(j--)];
    }
}

OpReport Refuse(Song& song, UndoBracket& bracket, TrackEdit& edit, const Message& message) {
    edit.CloseWithoutCommit();
    // The open bracket saved tracks: giving them up leaves no undo rather than a half-saved one.
    bracket.Discard();
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    song.messages.Say(message);
    report.result = 1;
    return report;
}

}  // namespace

std::optional<RecordedTake> ExpandTake(Song& song, std::vector<uint8_t> stream) {
    // The slot's own record steps aside while the take is decoded in its place: decoding
    // reads nothing of the song but the timebase and the options.
    Track own;
    std::swap(own, song.tracks[kTakeSlot]);
    Track& slot = song.tracks[kTakeSlot];
    slot.packed = std::move(stream);
    const bool expanded = ExpandTrack(song, kTakeSlot) == 0;
    RecordedTake take;
    if (expanded) {
        take.events = std::move(*slot.notes);
        take.events.resize(slot.noteCount);
        for (Event& e : take.events) e.flags &= static_cast<uint8_t>(~kSelectedFlag);
        take.pool = std::move(slot.subHeap);
        take.endTime = slot.endTime;
    }
    std::swap(own, song.tracks[kTakeSlot]);
    if (!expanded) {
        song.messages.Say(kMsgNotEnoughMemory);
        return std::nullopt;
    }
    return take;
}

TakeTrim TakeTrimDefaults(const Song& song) {
    if (song.fromTime < song.toTime) return {song.fromTime, song.toTime};
    return {};
}

std::string TakeSummary(const Song& song, const RecordedTake& take) {
    return Message("%lu events were recorded, starting at %s and ending at ")
               .Format({take.events.size(),
                        FormatTime(song, static_cast<int32_t>(take.FirstTime()), true)}) +
           FormatTime(song, static_cast<int32_t>(take.endTime), true);
}

OpReport CommitTake(Song& song, const RecordedTake& take, const TakeCommit& commit) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    if (commit.trim.before > commit.trim.after) {
        song.messages.Say(kMsgTrimTimesInvalid);
        report.result = 1;
        return report;
    }
    const int dest = commit.destination;
    const bool newTrack = song.IsNewTrackSlot(dest);
    if (dest < 0 || (dest >= song.trackCount && !newTrack)) {
        report.result = 1;
        return report;
    }
    std::vector<Event> kept = Trimmed(take, commit.trim);
    const bool replacing = !commit.merge && !newTrack;
    // Nothing left to put anywhere, and nothing to clear: the song and its undo stay.
    if (kept.empty() && !replacing) return report;

    WaitCursor wait;
    UndoBracket bracket(song);
    TrackEdit edit(song, dest);
    if (UndoSaveFailed(song, dest)) return Refuse(song, bracket, edit, kMsgNoMemoryForUndo);
    // Room and long data first: a shortage is found before any event of the track changed.
    Track& t = song.tracks[dest];
    const int64_t wanted = int64_t{t.noteCount} + static_cast<int64_t>(kept.size());
    if (ReserveNotes(song, dest, wanted) != 0 || !CopyLongData(song, dest, take.pool.get(), kept))
        return Refuse(song, bracket, edit, kMsgTrackTooBig);
    if (replacing) DeleteEvents(edit, [&](const Event& e) { return InTrim(e, commit.trim); });
    const uint32_t count = t.noteCount;
    MergeFromBack(edit.notes(), count, kept);
    t.noteCount = count + static_cast<uint32_t>(kept.size());
    edit.Commit();
    bracket.Close();
    report.tracks.push_back(dest);
    if (newTrack) {
        report.tableChanged = true;
        Notify(song, SongChange::Song(false));
    }
    return report;
}

}  // namespace cx
