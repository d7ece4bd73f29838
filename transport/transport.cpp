// The transport's window, the claim of the engine and the options it applies, and the commands
// of the toolbar that are not starting or stopping.
#include "transport/transport.h"

#include <algorithm>
#include <chrono>

#include "config/profile_file.h"
#include "options/settings.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"

namespace cx {

namespace {

// The steady clock does not jump when the system time is set, so differences between two readings
// hold.
int64_t MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Registers the window but does not claim the engine; ClaimEngine does that. The engine hands
// `this` back to SendProc and PostProc as their context, so the object must stay at its address
// until the window is unregistered.
Transport::Transport(Song& song, const Settings& settings, const EngineApi& engine,
                     TransportView& view)
    : song_(song),
      settings_(settings),
      engine_(engine),
      view_(view),
      nowMs_(&MonotonicMilliseconds) {
    const TbWindowProcs procs{&SendProc, &PostProc, nullptr, nullptr};
    window_ = engine_.RegisterWindow(&procs, this);
    ResetPatchDisplay();
}

// The claim was made with this window, so it is released before the window is unregistered.
Transport::~Transport() {
    if (audition_.sounding) view_.KillTimer(kAuditionTimer);
    if (claimed_) engine_.Release();
    engine_.UnregisterWindow(window_);
}

// With queued delivery the ready notification comes to this window, posted from an engine
// thread or sent from inside an export; a one-shot timer's MsgTimer is posted here directly.
// Either way the pump runs later on the window's own thread: nothing here may call the engine.
intptr_t Transport::SendProc(void* ctx, TbWindow, uint16_t message, uintptr_t, intptr_t) {
    if (message == TbMsgQueueReady) static_cast<Transport*>(ctx)->ReadyArrived();
    return 0;
}

bool Transport::PostProc(void* ctx, TbWindow window, uint16_t message, uintptr_t wParam,
                         intptr_t lParam) {
    auto* self = static_cast<Transport*>(ctx);
    // The ready message carries nothing to keep and just raises the flag. Others are stored for
    // the pump, and false reports that there was no room.
    if (message != TbMsgQueueReady && !self->KeepPosted({window, message, wParam, lParam}))
        return false;
    self->ReadyArrived();
    return true;
}

// A ring under a lock, since engine threads may add while the window's thread takes. The new entry
// goes behind the last: with 4 places, head 3 and 2 kept, it lands in place (3 + 2) % 4 = 1. A
// full ring refuses it and overwrites nothing.
bool Transport::KeepPosted(const TbNotification& n) {
    std::lock_guard<std::mutex> lock(postedLock_);
    if (postedCount_ == posted_.size()) return false;
    posted_[(postedHead_ + postedCount_++) % posted_.size()] = n;
    return true;
}

// Hands out the oldest first; when nothing is kept, `n` stays as it was.
bool Transport::TakePosted(TbNotification& n) {
    std::lock_guard<std::mutex> lock(postedLock_);
    if (postedCount_ == 0) return false;
    n = posted_[postedHead_];
    postedHead_ = (postedHead_ + 1) % posted_.size();
    --postedCount_;
    return true;
}

void Transport::ReadyArrived() {
    // The flag is set before the view is told, so a pump that starts at once already finds it.
    readyWaiting_.store(true, std::memory_order_release);
    view_.NotificationsWaiting();
}

void Transport::SetResetStrings(const ResetStrings& strings) {
    resetStrings_ = strings;
}

// Dropping the strings held makes the next Strings() load from the new paths, and also discards
// those given to SetResetStrings.
void Transport::SetResetStringsFiles(std::vector<std::string> paths) {
    resetStringsFiles_ = std::move(paths);
    resetStrings_.reset();
}

// Loaded on first use and then kept. The reference is good until the strings are set or dropped
// again.
const ResetStrings& Transport::Strings() {
    if (!resetStrings_) {
        resetStrings_ = LoadResetStrings(resetStringsFiles_);
    }
    return *resetStrings_;
}

// The buffer starts zeroed, so the text is empty if the engine writes none.
int16_t Transport::EngineCode(std::string* text) {
    char buffer[300] = {};
    const int16_t code = engine_.LastError(buffer, sizeof buffer);
    if (text) *text = buffer;
    return code;
}

void Transport::ShowEngineErrorBox() {
    std::string text;
    EngineCode(&text);
    song_.messages.Say(Message::Verbatim(text));
}

// Release always succeeds. ClaimIfNeeded leaves a claim already held as it is, with its listener.
// The other modes give the engine up and claim it afresh, so if that fails the transport is left
// without it.
bool Transport::ClaimEngine(EngineListener* forward, ClaimMode mode) {
    if (mode == ClaimMode::Release) {
        if (claimed_) engine_.Release();
        claimed_ = false;
        forward_ = nullptr;
        return true;
    }
    if (claimed_ && mode == ClaimMode::ClaimIfNeeded) return true;
    if (claimed_) {
        engine_.Release();
        claimed_ = false;
    }
    if (engine_.Claim(window_) == 0) {
        if (mode == ClaimMode::ReclaimShowingErrors) ShowEngineErrorBox();
        return false;
    }
    // Set before SendInputMap below, which sends nothing while the engine is unclaimed.
    claimed_ = true;
    forward_ = forward;
    uint8_t info[TbEngineInfoSize] = {};
    engine_.ReadInfo(info, sizeof info);
    // The port count is stored low byte first: bytes 2 and 0 give 2. SetCurrentPatch clamps its
    // port by it.
    ports_ = info[20] | info[21] << 8;
    engine_.SetOption(TbOptMinTimerPeriod, settings_.timer);
    engine_.SetSwitch(TbSwQueued, 1);
    SendInputMap(true);
    return true;
}

// Claims the engine anew even when it is already held, and clears the forwarding listener on
// success. If the claim fails, no option is sent.
void Transport::ApplyMidiOptions(bool showErrors) {
    if (!ClaimEngine(nullptr, showErrors ? ClaimMode::ReclaimShowingErrors : ClaimMode::Reclaim))
        return;
    engine_.SetSwitch(TbSwThru, settings_.thru != 0);
    engine_.SetSwitch(TbSwExternalStart, settings_.realTime != 0);
    engine_.SetSwitch(TbSwStartStopOutput, settings_.sendRT != 0);
    engine_.SetSwitch(TbSwClockOutput, settings_.sendClk != 0);
    engine_.SetOption(TbOptMinTimerPeriod, settings_.timer);
    engine_.SetOption(TbOptThruPort, settings_.thruPort);
    engine_.SetOption(TbOptClockPort, settings_.rtPort);
}

void Transport::SendInputMap(bool send) {
    // A size word of 18, then where each input channel goes. The stored custom map is only read:
    // following the current track must not overwrite what the user set up for mode 2.
    uint8_t record[18] = {18, 0};
    // Each channel goes to itself unless a mode below changes it; this also stands in mode 1 when
    // the current track uses several channels.
    for (uint8_t c = 0; c < 16; ++c) record[2 + c] = c;
    if (settings_.remap == 2) {
        for (size_t c = 0; c < 16; ++c) record[2 + c] = settings_.remapCh[c] & 0x0F;
    } else if (settings_.remap == 1) {
        const Track& current = song_.tracks[static_cast<size_t>(song_.currentTrack)];
        if (current.channelMode != kSeveralChannels) {
            // With the current track on channel 3, all sixteen inputs go to 3.
            for (size_t c = 0; c < 16; ++c) record[2 + c] = current.channel & 0x0F;
        }
    }
    if (send && claimed_) engine_.InputChannelMap(-1, 0, record, sizeof record);
}

// The count-in is converted to ticks: 4 beats at 480 ticks a beat are 1920. With `recordOnly` the
// mode is sent as 0 unless recording_ is already set, so that flag must be up to date before the
// call.
void Transport::SendMetronomeMode(uint16_t countInBeats, uint16_t mode, bool recordOnly) {
    if (!claimed_) return;
    const int32_t countIn = static_cast<int32_t>(countInBeats) * song_.ticksPerBeat;
    const bool off = recordOnly && !recording_;
    engine_.SetMetronome(countIn, static_cast<int16_t>(off ? 0 : mode), 0, 0);
}

void Transport::SendMetronomeClicks() {
    if (!claimed_) return;
    const Settings& o = settings_;
    engine_.SetOption(TbOptMetronomePort, o.metPort);
    engine_.SetClick(0, static_cast<int16_t>(o.metCh1), static_cast<int16_t>(o.metNt1),
                     static_cast<int16_t>(o.metVc1));
    engine_.SetClick(1, static_cast<int16_t>(o.metCh2), static_cast<int16_t>(o.metNt2),
                     static_cast<int16_t>(o.metVc2));
}

// The result tells whether the command belongs to the transport, not whether it succeeded: a
// failed start still returns true. Play acts as a toggle.
bool Transport::OnCommand(uint32_t command, int track) {
    switch (command) {
        case kCmdStop:
            StopTransport();
            return true;
        case kCmdPlay:
            if (playing_)
                StopTransport();
            else
                StartTransport(false);
            return true;
        case kCmdRecord:
            StartTransport(true);
            return true;
        case kCmdRewind:
            Rewind();
            return true;
        case kCmdFastForward:
            FastForwardOrSpeed();
            return true;
        case kCmdMuteTrack:
            OnMuteChanged(track);
            return true;
        case kCmdMuteAll:
            OnAllMutesChanged();
            return true;
        default:
            return false;
    }
}

void Transport::Rewind() {
    if (playing_) {
        // Raised before the stop, so that the stop already finds the request; the position is not
        // set in this function then.
        rewindRequested_ = true;
        StopTransport();
        return;
    }
    // Goes back in two steps: with the play start at 960, a rewind from 2000 goes to 960 and the
    // next one to 0.
    SetSongPosition(songPosition_ > playStart_ ? playStart_ : 0);
    // The elapsed time counts from where playback starts: at the play start, or before it,
    // that is none, and the time of the stop would no longer belong to the position shown.
    view_.ShowTime("0:00:00.000");
}

bool Transport::RetryRecording() {
    if (playing_) return false;
    SetSongPosition(playStart_);
    return StartTransport(true);
}

// While stopped it mirrors Rewind: from before the play start to it, otherwise to the song's end.
// While playing it cycles the speed, in thousandths, through 1000, 2000, 4000 and back.
void Transport::FastForwardOrSpeed() {
    if (!playing_) {
        SetSongPosition(songPosition_ < playStart_ ? playStart_ : SongLength(song_));
        return;
    }
    // The caption names the speed the next press gives.
    const char* caption = "Ff2";
    if (speed_ == 1000) {
        speed_ = 2000;
        caption = "Ff4";
    } else if (speed_ == 2000) {
        speed_ = 4000;
        caption = "Ff1";
    } else {
        speed_ = 1000;
    }
    view_.SetCaption(TransportControl::Speed, caption);
    engine_.SetOption(TbOptTempoScale, static_cast<uint16_t>(speed_));
}

// Mute takes precedence: 255 has every bit set, including the 16 sent for ignored patches.
uint8_t Transport::MuteMask(int track) const {
    if (song_.tracks[static_cast<size_t>(track)].muted) return 255;
    return ignorePatches_ ? 16 : 0;
}

// Only a track whose data is lent to the engine gets the command. The range is checked before the
// index is used.
void Transport::OnMuteChanged(int track) {
    if (!playing_ || track < 0 || track >= kMaxTracks || !lent_[static_cast<size_t>(track)].data)
        return;
    engine_.TrackCommand(TbCmdFilter, static_cast<int16_t>(track), MuteMask(track));
}

void Transport::OnAllMutesChanged() {
    if (!playing_) return;
    for (int i = 0; i < kMaxTracks; ++i) {
        if (lent_[static_cast<size_t>(i)].data)
            engine_.TrackCommand(TbCmdFilter, static_cast<int16_t>(i), MuteMask(i));
    }
}

// While stopped just the flag is kept; MuteMask reads it when a mask is next asked for.
void Transport::SetIgnorePatches(bool on) {
    ignorePatches_ = on;
    OnAllMutesChanged();
}

// The conversion takes hundredths of a beat per minute: 120 is passed as 12000 and gives 500000
// microseconds. During playback the engine alone is changed; while stopped the value is kept in
// toolbarTempo_. Zero and negative tempos are ignored.
void Transport::SetTempo(int beatsPerMinute) {
    if (beatsPerMinute <= 0) return;
    if (playing_)
        engine_.SetTempo(
            static_cast<int32_t>(MicrosecondsPerQuarter(uint64_t{100} * beatsPerMinute)));
    else
        toolbarTempo_ = beatsPerMinute;
}

// In remap mode 1 the input map follows the current track, so it is sent again.
void Transport::OnCurrentTrackChanged() {
    SendInputMap(true);
    lastReportedIndex_ = -1;
}

void Transport::ResetPatchDisplay() {
    for (auto& port : patches_) port.fill(kUnknownPatch);
}

void Transport::SetCurrentPatch(int port, int channel, uint16_t patch) {
    // With 2 ports, port 5 is stored under 1; with none reported, the first row is used.
    port = std::clamp(port, 0, std::max(ports_, 1) - 1);
    patches_[static_cast<size_t>(port)][static_cast<size_t>(channel & 0x0F)] = patch;
}

// Ticks before the song's start show as 0. Listeners are not notified, unlike in SetSongPosition.
void Transport::OnPosition(int32_t ticks) {
    ShowPositionOnly(ticks < 0 ? 0 : static_cast<uint32_t>(ticks));
}

void Transport::OnNewSong() {
    playStart_ = 0;
    lastReportedIndex_ = -1;
    ResetPatchDisplay();
    ShowPositionOnly(0);
}

// The position is stored and shown before listeners hear of it, so they find the new value.
void Transport::SetSongPosition(uint32_t ticks) {
    ShowPositionOnly(ticks);
    Notify(song_, SongChange::ForTime(ChangeKind::Position, ticks));
}

// The position field, the time-signature pane and the meter.
void Transport::ShowPositionOnly(uint32_t ticks) {
    songPosition_ = ticks;
    const TimeSigMap& map = song_.timeSigMap;
    // Tick 0 is looked up as 1, so an entry at tick 1 already counts at the start.
    const uint32_t at = ticks == 0 ? 1 : ticks;
    int numerator = 4, power = 2;
    for (const TimeSigEntry& entry : map.entries) {
        // Stopping here relies on the entries being sorted by time. Before the first entry 4/4
        // holds.
        if (entry.time > at) break;
        numerator = entry.numerator;
        power = entry.denominator;
    }
    // The denominator is a power of two: 3 shows as 8. The mask keeps the shift below 32.
    view_.ShowPosition(ticks, numerator, 1 << (power & 31));
    const uint32_t beat = song_.ticksPerBeat ? song_.ticksPerBeat : 1;
    // Measured in whole beats and capped to fit 16 bits. With 480 ticks a beat and a length of
    // 1920 the end is 4, and position 2400, beat 5, is shown as 4.
    const uint32_t end = std::min<uint32_t>(SongLength(song_) / beat, 0xFFFE);
    // A position past the end shows a full meter, and a song with nothing to measure an empty
    // one: the progress display ignores both as given, which would leave the last song's value.
    const uint32_t position = std::min(ticks / beat, end);
    ShowOperationProgress(static_cast<uint16_t>(position), static_cast<uint16_t>(std::max(end, 1u)),
                          1);
}

}  // namespace cx
