// Starting playback and recording: the engine is prepared with the options of this start, then
// every track is handed over with its position, delay, loops and adjustments.
#include <string>

#include "config/option_fields.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/host.h"
#include "song/song.h"
#include "transport/track_start.h"
#include "transport/transport.h"
#include "transport/transport_messages.h"

namespace cx {

namespace {

void PackChangedTracks(Song& song) {
    const auto count = static_cast<uint16_t>(song.trackCount);
    for (int i = 0; i < song.trackCount; ++i) {
        ShowOperationProgress(static_cast<uint16_t>(i), count, 0);
        if (song.tracks[static_cast<size_t>(i)].changed) PackTrack(song, i);
    }
    ShowOperationProgress(0, 0, 0);
}

}  // namespace

bool Transport::StartTransport(bool record) {
    PackChangedTracks(song_);
    if (record && song_.trackCount >= kMaxTracks) {
        song_.messages.Say(kMsgNoRoomToRecord);
        return false;
    }
    if (stepRecording_) {
        song_.messages.Say(kMsgStepRecording);
        return false;
    }
    // The last sounds of the song that ended give way to the new start.
    if (soundingOut_) EndPlayback();
    if (Busy()) {
        song_.messages.Say(kMsgDevicesInUse);
        return false;
    }
    if (!ClaimEngine(nullptr, ClaimMode::ReclaimShowingErrors)) return false;
    if (record && song_.trackCount == 0) CreateConductorTrack();
    if (engine_.SetTimebase(static_cast<int16_t>(song_.ticksPerBeat)) == 0) {
        EngineCode();
        song_.messages.Say(kMsgBadTimebase, {song_.ticksPerBeat});
        return false;
    }
    if (!PrepareEngine(record)) return false;
    const int64_t start = settings_.syncMode == TbSyncSmpte ? 0 : songPosition_;
    if (!HandOverTracks(start, std::nullopt)) return false;
    ShowStarted();
    return true;
}

// A new song that is recorded into gets its conductor track first: the toolbar's tempo and 4/4.
void Transport::CreateConductorTrack() {
    if (ReserveNotes(song_, 0, 100) != 0) return;
    Track& t = song_.tracks[0];
    if (!t.subHeap) NewSubHeap(song_, 0);
    Event* notes = t.noteData();
    notes[0] = Event{0, kTypeTempo, 0, 0, 0, static_cast<uint32_t>(toolbarTempo_) * 100u};
    notes[1] = Event{0, kTypeTimeSig, 4, 2, 0, 0};
    t.noteCount = 2;
    MarkTrackChanged(song_, 0, true);
    PackTrack(song_, 0);
    Notify(song_, SongChange::Song(false));
}

bool Transport::PrepareEngine(bool record) {
    const Settings& o = settings_;
    engine_.SetOption(TbOptThruPort, o.thruPort);
    engine_.SetOption(TbOptClockPort, o.rtPort);
    engine_.SetSwitch(TbSwThru, o.thru != 0);
    engine_.SetSwitch(TbSwExternalStart, o.realTime != 0);
    // A mode this program does not know plays by its own clock; so does the JACK transport's
    // when no JACK server is connected, and the status line says why.
    const int syncMode = o.syncMode <= TbSyncSmpte ? int{o.syncMode} : int{TbSyncInternal};
    if (o.syncMode != TbSyncJackTransport || engine_.SetOption(TbOptSyncJackTransport, 0) != 1) {
        engine_.SetOption(static_cast<uint16_t>(TbOptSyncInternal + syncMode), 0);
        if (o.syncMode == TbSyncJackTransport) view_.ShowStatus(kNoJackTransportText);
    }
    waitingForLock_ = o.syncMode == TbSyncSmpte;
    // Play notifications only for control changes and program changes (the patch display),
    // and of the controllers only bank select; the echo of recorded input likewise.
    engine_.SetOption(TbOptStagingTypes, 231);
    engine_.SetOption(TbOptStagingControllers, 0);
    engine_.SetOption(TbOptPlayNotifyFilter, 0);
    engine_.SetOption(TbOptEchoFilter, 0);
    engine_.SetOption(TbOptStagingControllers, 0x7F00);
    engine_.SetSwitch(TbSwBeatMessages, 0);
    engine_.SetSwitch(TbSwSppOutput, o.sendSPP != 0);
    engine_.SetSwitch(TbSwMarkers, 1);
    if (o.realTime) engine_.SetSwitch(TbSwSppResponse, o.useSPP != 0);
    engine_.SetSwitch(TbSwChaseOnStart, o.chase != 0);
    engine_.SetSwitch(TbSwFreewheel, o.freeWhl != 0);

    playing_ = true;
    rewindRequested_ = false;
    stopRequested_ = false;
    clockStarted_ = false;
    playStart_ = songPosition_;
    speed_ = 1000;
    if (!ignorePatches_) ResetPatchDisplay();

    const uint16_t beat = song_.ticksPerBeat;
    engine_.SetTempo(500000);
    // One clock more than the beats, so that the first counted beat is clicked.
    const int32_t countIn = beat / 24 + static_cast<int32_t>(o.countIn) * beat;
    const bool metronomeOff = o.recOnly && !record;
    engine_.SetMetronome(countIn, static_cast<int16_t>(metronomeOff ? 0 : o.metro), 0, 0);
    engine_.SetClick(0, static_cast<int16_t>(o.metCh1), static_cast<int16_t>(o.metNt1),
                     static_cast<int16_t>(o.metVc1));
    engine_.SetClick(1, static_cast<int16_t>(o.metCh2), static_cast<int16_t>(o.metNt2),
                     static_cast<int16_t>(o.metVc2));
    engine_.SetOption(TbOptMetronomePort, o.metPort);
    engine_.SetOption(TbOptMinTimerPeriod, o.timer);

    if (record && !PrepareRecording()) {
        AbandonStart();
        return false;
    }

    if (o.syncMode == TbSyncInternal) {
        view_.ShowTime("0:00:00.000");
    } else {
        view_.ShowTime("Waiting...");
        if (o.syncMode == TbSyncSmpte) view_.ShowStatus(Message(kMsgWaitingForLock).Format({}));
    }
    return true;
}

bool Transport::PrepareRecording() {
    take_.Clear();
    recordedBytes_ = 0;
    if (!take_.AllocateBuffers()) {
        song_.messages.Say(kMsgNoRecordMemory);
        return false;
    }
    engine_.SetOption(TbOptStagingTypes, settings_.recFltr);
    engine_.SetOption(TbOptRecordFilter, 0);
    engine_.SetSwitch(TbSwSysexRecording, settings_.sysExcl != 0);
    if (engine_.SetRecordBuffer(take_.Buffer(0), -1) == 0) {
        const int16_t code = EngineCode();
        take_.FreeBuffers();
        if (code == kErrNotConfigured)
            song_.messages.Say(kMsgNoInputDevice);
        else
            song_.messages.Say(kMsgRecordSetupFailed, {code});
        return false;
    }
    recording_ = true;
    return true;
}

bool Transport::HandOverTracks(int64_t start, std::optional<int32_t> startTime) {
    lent_.fill(Lent{});
    const bool punching = recording_ && song_.fromTime < song_.toTime;
    for (int i = 0; i < song_.trackCount; ++i) {
        Track& t = song_.tracks[static_cast<size_t>(i)];
        if (!t.packed || t.packed->empty()) continue;
        const auto id = static_cast<int16_t>(i);
        const TrackStart plan = PlanTrackStart(t, start, song_.ticksPerBeat);
        const uint8_t mask = MuteMask(i);
        engine_.TrackCommand(TbCmdStartPosition, 0, plan.ownStart);
        engine_.SetOption(TbOptStagingTypes, mask);
        const TbBlock block{t.packed->data(), t.packedSize()};
        if (engine_.AddTrack(block, static_cast<int32_t>(block.size), id) == 0) {
            const int16_t code = EngineCode();
            song_.messages.Say(kMsgTrackSetupFailed, {i, code});
            AbandonStart();
            return false;
        }
        lent_[static_cast<size_t>(i)] = Lent{t.packed->data(), t.packedSize(), plan.ownStart};
        if (punching && t.punch && !t.muted) {
            // Silent from punch-in to punch-out: the take replaces the track there.
            engine_.SetOption(TbOptStagingTypes, 255);
            engine_.TrackCommand(TbCmdScheduleSwitch, id, static_cast<int32_t>(song_.fromTime));
            engine_.SetOption(TbOptStagingTypes, mask);
            engine_.TrackCommand(TbCmdScheduleSwitch, id, static_cast<int32_t>(song_.toTime));
        }
        engine_.TrackCommand(TbCmdTranspose, id, t.transpose);
        engine_.TrackCommand(TbCmdVelocityOffset, id, t.velocityAdjust);
        engine_.TrackCommand(TbCmdDelay, id, plan.engineDelay);
        engine_.TrackCommand(TbCmdRepeat, id, plan.loops);
    }
    engine_.TrackCommand(TbCmdStartPosition, 0, static_cast<int32_t>(start));
    lastReportedIndex_ = -1;
    if (startTime) engine_.TrackCommand(TbCmdStartClockAt, 0, *startTime);
    clockStarted_ = settings_.realTime == 0;

    // The tracks' preparation reported what lies before the start; the patch display takes
    // the programs in effect, but WAVE sounds that lie before the start are not played.
    preparing_ = true;
    OnEngineNotification();
    preparing_ = false;

    EngineCode();  // what the options left behind must not be read as this start's result
    int16_t started;
    {
        WaitCursor wait;
        started = engine_.StartPlayback();
    }
    if (started == 0) {
        ShowEngineErrorBox();
        AbandonStart();
        return false;
    }
    if (recording_ && engine_.GiveBuffer(take_.Buffer(1), -1, 0) == 0) ShowEngineErrorBox();
    return true;
}

// A start that failed after the engine was prepared gives back what was lent.
void Transport::AbandonStart() {
    if (engine_.ReleaseTracks() == 0) {
        // A start whose timer failed stays out of idle until it is stopped.
        engine_.StopPlayback();
        engine_.ReleaseTracks();
    }
    EngineCode();
    lent_.fill(Lent{});
    take_.FreeBuffers();
    recording_ = false;
    playing_ = false;
}

void Transport::ShowStarted() {
    view_.SetCaption(TransportControl::Play, "Stop");
    view_.Enable(TransportControl::Record, false);
    view_.Enable(TransportControl::FileOpen, false);
    view_.Enable(TransportControl::FileSaveAs, false);
    if (settings_.realTime) {
        view_.Enable(TransportControl::Speed, false);
        view_.ShowTime("Waiting...");
    } else {
        view_.SetCaption(TransportControl::Speed, "Ff2");
    }
    if (EngineCode() == kErrPatchesNotCached) ReportUncachedPatches();
}

// The programs a caching device was asked for but could not load, port by port.
void Transport::ReportUncachedPatches() {
    if (!settings_.warnCache) return;
    std::string text = "Couldn't load the following patches:";
    bool any = false;
    for (int port = 0; port < ports_; ++port) {
        uint8_t usage[1024] = {};
        if (engine_.PatchCacheData(static_cast<int16_t>(port), 1, usage, sizeof usage) == 0) {
            EngineCode();
            continue;
        }
        for (int program = 0; program < 128; ++program) {
            const size_t at = static_cast<size_t>(program) * 2;
            const int requested = usage[at] | usage[at + 1] << 8;
            const int cached = usage[256 + at] | usage[256 + at + 1] << 8;
            if (requested == cached) continue;
            text += FormatPrintf(" %d", {program + settings_.patchBse});
            any = true;
        }
    }
    if (any) song_.messages.Say(Message::Verbatim(text));
}

}  // namespace cx
