// Keeping the displays moving while a song plays, and starting a song locked to SMPTE time.
#include <cstdio>
#include <string>

#include "options/settings.h"
#include "song/codec.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "transport/track_start.h"
#include "transport/transport.h"
#include "transport/transport_messages.h"

namespace cx {

namespace {

uint32_t SmpteStartWord(const Song& song) {
    const auto& b = song.smpteStart;
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
}

}  // namespace

// The beat update: the position, and the windows that follow playback.
void Transport::PositionUpdate(uint32_t ticks) {
    if (clockStarted_)
        ShowPositionOnly(ticks);
    else {
        songPosition_ = ticks;
        view_.ShowTime("Waiting...");
    }
    view_.SendPlayProgress(ProgressTarget::PianoRoll, static_cast<int32_t>(ticks));
    view_.SendPlayProgress(ProgressTarget::SongView, static_cast<int32_t>(ticks));
}

void Transport::UpdateTransportDisplay() {
    PollWaves();
    if (!playing_ || !claimed_ || soundingOut_) return;
    const int32_t index = CurrentTrackEventIndex();
    if (index != -1 && index != lastReportedIndex_) {
        lastReportedIndex_ = index;
        view_.SendPlayProgress(ProgressTarget::EventList, index);
    }
    const int32_t clock = engine_.Query(TbQuerySongClock);
    const uint32_t position = clock < 0 ? 0 : static_cast<uint32_t>(clock);
    if (position != songPosition_) PositionUpdate(position);
    if (clockStarted_) UpdateTimeDisplay();
    if (!playing_) return;  // the SMPTE start may have given up
    std::string text;
    const int16_t code = EngineCode(&text);
    // Code 8 is the index query's answer once the engine has ended the song on its own thread
    // and its report of the end is still on the way: nothing went wrong.
    if (code != 0 && code != kErrWaitingLock && code != kErrNotRunning) view_.ShowStatus(text);
}

int32_t Transport::CurrentTrackEventIndex() const {
    const int current = song_.currentTrack;
    if (!playing_ || !claimed_ || current < 0 || current >= kMaxTracks ||
        !lent_[static_cast<size_t>(current)].data)
        return -1;
    // The whole index: ShortEventIndex's 16 bits wrap on a long track, and the Event List would
    // jump back.
    return engine_.EventIndex(static_cast<int16_t>(current));
}

void Transport::UpdateTimeDisplay() {
    char text[40];
    if (settings_.syncMode == TbSyncSmpte) {
        const int32_t smpte = engine_.Query(TbQuerySmpteTime);
        if (smpte == -1) {
            std::string error;
            const int16_t code = EngineCode(&error);
            view_.ShowTime(code == kErrLostLock ? "Stopped" : "Waiting...");
            if (code != 0 && code != kErrWaitingLock) view_.ShowStatus(error);
            return;
        }
        if (waitingForLock_) StartInSmpteSync();
        if (!playing_) return;
        const auto word = static_cast<uint32_t>(smpte);
        std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%02ld", long{(word >> 24) & 0x1F},
                      long{(word >> 16) & 0x3F}, long{(word >> 8) & 0x3F}, long{word & 0x1F});
        view_.ShowTime(text);
        return;
    }
    const int32_t elapsed = engine_.Query(TbQueryElapsed);
    const long ms = elapsed < 0 ? 0 : elapsed;
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%03ld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    view_.ShowTime(text);
}

// Milliseconds of song time as ticks, through the tempo events of the conductor track.
int64_t Transport::SongMillisecondsToTicks(int64_t ms) {
    const int64_t beat = song_.ticksPerBeat ? song_.ticksPerBeat : 120;
    int64_t tempo = 500000;  // microseconds per quarter note
    int64_t tick = 0;
    int64_t left = ms * 1000;  // microseconds still to place
    Track& conductor = song_.tracks[0];
    if (song_.trackCount > 0 && conductor.packed && !conductor.notes) ExpandTrack(song_, 0);
    if (song_.trackCount > 0 && conductor.notes) {
        for (uint32_t i = 0; i < conductor.noteCount; ++i) {
            const Event& e = (*conductor.notes)[i];
            if (e.Type() != kTypeTempo || e.value == 0) continue;
            const int64_t span = (int64_t{e.time} - tick) * tempo / beat;
            if (span > left) break;
            left -= span;
            tick = e.time;
            tempo = static_cast<int64_t>(MicrosecondsPerQuarter(e.value));
        }
    }
    return tick + left * beat / tempo;
}

void Transport::StartInSmpteSync() {
    const int32_t lockTime = engine_.Query(TbQueryLockTime);
    const int32_t lockSmpte = engine_.Query(TbQueryLockSmpte);
    if (lockTime == -1 || lockSmpte == -1) {
        EngineCode();
        return;
    }
    waitingForLock_ = false;
    const int64_t now = nowMs_();
    // The engine gives system times as the low 32 bits of the millisecond count: their
    // difference is right in 32-bit arithmetic however long the machine has been up.
    const int32_t sinceLock =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lockTime));
    // Where the song should stand a second from now, which is when it starts.
    const int64_t songMs = sinceLock + SmpteToMilliseconds(static_cast<uint32_t>(lockSmpte)) -
                           SmpteToMilliseconds(SmpteStartWord(song_)) + 1000;
    int64_t startAt = now + 1000;
    int64_t start = 0;
    if (songMs < 0)
        startAt -= songMs;  // the song begins when its start comes round
    else
        start = SongMillisecondsToTicks(songMs);
    bool ok = true;
    for (int i = 0; i < kMaxTracks && ok; ++i) {
        if (!lent_[static_cast<size_t>(i)].data) continue;
        const auto id = static_cast<int16_t>(i);
        const TrackStart plan =
            PlanTrackStart(song_.tracks[static_cast<size_t>(i)], start, song_.ticksPerBeat);
        ok = engine_.TrackCommand(TbCmdChase, id, plan.ownStart) != 0 &&
             engine_.TrackCommand(TbCmdDelay, id, plan.engineDelay) != 0 &&
             engine_.TrackCommand(TbCmdRepeat, id, plan.loops) != 0;
    }
    ok = ok && engine_.TrackCommand(TbCmdStartPosition, 0, static_cast<int32_t>(start)) != 0 &&
         engine_.TrackCommand(TbCmdStartClockAt, 0, static_cast<int32_t>(startAt)) != 0;
    if (ok) return;
    std::string text;
    if (EngineCode(&text) == kErrInvalid)
        song_.messages.Say(kMsgStartTooLate);
    else
        song_.messages.Say(Message::Verbatim(text));
    StopTransport();
}

}  // namespace cx
