// The engine's notifications as the transport handles them, and the end of playback. The pump
// runs for every notification of a playing song, so its steady work (beats, played events,
// tempo, follow, markers) neither allocates nor formats text.
#include <algorithm>
#include <string>
#include <utility>

#include "options/settings.h"
#include "song/host.h"
#include "song/song.h"
#include "song/stream_reader.h"
#include "transport/transport.h"
#include "transport/transport_messages.h"

namespace cx {

namespace {

constexpr uint8_t kSpecificWave = 0x10;
constexpr uint8_t kSpecificWavePrep = 0x11;
constexpr uint16_t kInputStream = 0xFFFF;  // record stream -1 as a 16-bit wParam

}  // namespace

void Transport::StopTransport() {
    if (soundingOut_) {
        EndPlayback();
        return;
    }
    if (playing_) stopRequested_ = true;
    if (!claimed_ || engine_.StopPlayback() != 0) return;
    const int16_t code = EngineCode();
    if (code != kErrNotRunning) song_.messages.Say(kMsgStopFailed, {code});
}

void Transport::OnEngineNotification() {
    readyWaiting_.store(false, std::memory_order_release);
    // A handler may call the engine, which may send the ready notification again; the loop
    // below fetches whatever that brought.
    if (pumping_) return;
    TbNotification n{};
    if (!claimed_) {
        // A timer that ran out after its operation gave the engine back has no one to go to.
        while (TakePosted(n)) {
        }
        return;
    }
    pumping_ = true;
    while (claimed_ && (TakePosted(n) || engine_.NextNotification(&n) != 0)) Dispatch(n);
    pumping_ = false;
}

void Transport::Dispatch(const TbNotification& n) {
    if (forward_) {
        forward_->OnEngineMessage(n.message, n.wParam, n.lParam);
        // Gone for every window, not only for the one that owns the operation.
        if (n.message == TbMsgDeviceLost) OnDevicesLost(n.wParam);
        return;
    }
    switch (n.message) {
        case TbMsgPlayState:
            OnPlayStopped(static_cast<int32_t>(n.lParam));
            break;
        case TbMsgBeat:
            PositionUpdate(n.lParam < 0 ? 0 : static_cast<uint32_t>(n.lParam));
            break;
        case TbMsgTempo:
            view_.ShowTempo(static_cast<int32_t>(n.lParam));
            break;
        case TbMsgPlayEvent:
        case TbMsgRecordEcho:
            UpdatePatchDisplay(n.message, n.wParam, n.lParam);
            break;
        case TbMsgRecordOverflow:
            StopTransport();
            song_.messages.Say(kMsgRecordOverflow);
            break;
        case TbMsgRecordEnded:
            if (static_cast<uint16_t>(n.wParam) == kInputStream)
                recordedBytes_ = static_cast<int32_t>(n.lParam);
            break;
        case TbMsgSystemMessage:
            OnSystemMessage(n.lParam);
            break;
        case TbMsgEngineInternal:
            engine_.HandBack(n.wParam, n.lParam);
            break;
        case TbMsgRecordBufferFull:
            OnRecordBufferFull(n.wParam, n.lParam);
            break;
        case TbMsgMarker:
            OnMarker(n.wParam, n.lParam);
            break;
        case TbMsgFollowEvent:
            lastReportedIndex_ = static_cast<int32_t>(static_cast<uint32_t>(n.wParam));
            view_.SendPlayProgress(ProgressTarget::EventList, lastReportedIndex_);
            break;
        case TbMsgDeviceLost:
            OnDevicesLost(n.wParam);
            break;
        default:
            break;
    }
}

// The song would play on into nothing (the engine's clock knows no better), so playing stops;
// the user hears why once the stop is in.
void Transport::OnDevicesLost(uintptr_t what) {
    const bool stopping = playing_;
    if (what == TbLostJackServer)
        devicesLost_ = stopping ? "The JACK server has stopped; playing stopped."
                                : "The JACK server has stopped.";
    else
        devicesLost_ = stopping ? "A MIDI device has gone away; playing stopped."
                                : "A MIDI device has gone away.";
    // A stop the engine refuses is never reported: then there is nothing to wait for.
    if (stopping && claimed_ && engine_.StopPlayback() != 0) return;
    TellDevicesLost();
}

void Transport::TellDevicesLost() {
    const std::string text = std::exchange(devicesLost_, {});
    view_.ShowStatus(text);
    view_.DevicesLost(text);
}

void Transport::OnSystemMessage(intptr_t lParam) {
    if (clockStarted_) return;
    const uint8_t status = static_cast<uint8_t>(lParam);
    if (status == 0xFA || status == 0xFB) {
        view_.ShowTime("0:00:00.000");
        clockStarted_ = true;
    } else if (status == 0xFC) {
        StopTransport();
    }
}

void Transport::OnRecordBufferFull(uintptr_t wParam, intptr_t lParam) {
    // -1 stands for track data a looping track has replaced: nothing of the take.
    const int index = take_.BufferIndexOf(reinterpret_cast<const void*>(wParam));
    if (index < 0 || lParam < 0) return;
    if (!take_.AppendTakeBytes(index, static_cast<uint32_t>(lParam))) {
        StopTransport();
        song_.messages.Say(kMsgTakeMemory);
    }
    // The engine fills the spare now; the buffer just emptied becomes the next spare.
    if (engine_.GiveBuffer(take_.Buffer(index), -1, 0) == 0) ShowEngineErrorBox();
    take_.FlipCurrent();
}

// A sequencer-specific event of a playing track: FF 7F, its length, then 00 00 5B, the subtype
// and for WAVE events the wave number (low byte first). The engine names the track by its data
// and the event by the offset of its data.
void Transport::OnMarker(uintptr_t wParam, intptr_t lParam) {
    if (!waves_ || lParam < 3) return;
    const auto* data = reinterpret_cast<const uint8_t*>(wParam);
    const Lent* lent = nullptr;
    for (const Lent& l : lent_) {
        if (l.data && l.data == data) {
            lent = &l;
            break;
        }
    }
    const auto offset = static_cast<size_t>(lParam);
    if (!lent || offset >= lent->size) return;
    const uint8_t* p = data + offset;
    const uint8_t length = p[-1];
    if (p[-3] != 0xFF || p[-2] != 0x7F || length < 6 || length > 0x7F ||
        offset + length > lent->size || p[0] != 0x00 || p[1] != 0x00 || p[2] != 0x5B)
        return;
    // While the tracks are prepared the engine reports what it passes over to reach the start:
    // the sounds before the start stay silent, those at the start play.
    if (preparing_ && MarkerTime(*lent, p) < lent->ownStart) return;
    const int wave = p[4] | p[5] << 8;
    if (p[3] == kSpecificWave)
        waves_->PlayWave(wave, playing_, engine_.MarkerDue(data, lParam));
    else if (p[3] == kSpecificWavePrep)
        waves_->PrepareWave(wave);
}

int64_t Transport::MarkerTime(const Lent& lent, const uint8_t* markerData) const {
    StreamWalker walker(lent.data, lent.data + lent.size);
    StreamItem item;
    while (walker.Next(item)) {
        if (item.kind == ItemKind::Meta && item.data == markerData) return item.time;
        if (item.kind != ItemKind::Meta && item.kind != ItemKind::SysEx &&
            item.kind != ItemKind::Channel && item.kind != ItemKind::BadStatus)
            break;
        if (item.kind == ItemKind::Meta && item.metaType == 0x2F) break;
    }
    return -1;
}

// Program changes and bank selects as they are played or recorded, into the patch display of
// their channel and port.
void Transport::UpdatePatchDisplay(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    const auto word = static_cast<uint32_t>(lParam);
    const uint8_t track = static_cast<uint8_t>(word >> 24);
    const uint8_t status = static_cast<uint8_t>(word >> 16);
    const uint8_t data1 = static_cast<uint8_t>(word >> 8);
    const uint8_t data2 = static_cast<uint8_t>(word);
    const uint8_t type = status & 0xF0;
    const bool program = type == 0xC0;
    const bool bank = type == 0xB0 && data1 == 0 && settings_.useBank;
    if (!program && !bank) return;
    // Recorded events carry their record stream where played ones carry their track; they are
    // shown on the thru port, where they sound.
    int port =
        message == TbMsgRecordEcho ? settings_.thruPort : song_.tracks[track % kMaxTracks].port;
    port = std::clamp(port, 0, std::max(ports_, 1) - 1);
    const int channel = status & 0x0F;
    uint16_t& entry = patches_[static_cast<size_t>(port)][static_cast<size_t>(channel)];
    if (program)
        entry = static_cast<uint16_t>((entry & 0xFF00) | data1);
    else
        entry = static_cast<uint16_t>((entry & 0x00FF) | data2 << 8);
    const auto rebuilt = static_cast<intptr_t>(static_cast<uint32_t>(track << 8 | status) << 16 |
                                               data1 << 8 | data2);
    view_.PatchDisplayChanged(port, channel, wParam, rebuilt);
}

void Transport::OnPlayStopped(int32_t songClock) {
    if (!playing_ || soundingOut_) return;
    engine_.ReleaseTracks();
    lent_.fill(Lent{});
    ClaimEngine(nullptr, ClaimMode::Reclaim);
    endClock_ = songClock;
    // A song that ends by itself lets its last sounds ring to their end; Stop silences them.
    if (waves_ && !stopRequested_ && waves_->Sounding()) {
        soundingOut_ = true;
        return;
    }
    EndPlayback();
}

void Transport::PollWaves() {
    if (!waves_) return;
    waves_->Poll();
    if (soundingOut_ && !waves_->Sounding()) EndPlayback();
}

void Transport::EndPlayback() {
    soundingOut_ = false;
    stopRequested_ = false;
    const int32_t songClock = endClock_;
    if (waves_) waves_->FinishAll();
    const bool wasRecording = recording_;
    const bool clockHadStarted = clockStarted_;
    playing_ = recording_ = false;
    view_.SetCaption(TransportControl::Play, "Play");
    view_.Enable(TransportControl::Record, true);
    view_.Enable(TransportControl::FileOpen, true);
    view_.Enable(TransportControl::FileSaveAs, true);
    view_.Enable(TransportControl::Speed, true);
    view_.SetCaption(TransportControl::Speed, "Ff2");
    view_.SendPlayProgress(ProgressTarget::EventList, -1);
    view_.SendPlayProgress(ProgressTarget::PianoRoll, -1);
    view_.SendPlayProgress(ProgressTarget::SongView, -1);
    if (settings_.aReset) ResetDevices(true);
    if (!rewindRequested_ && !settings_.aRewind)
        SetSongPosition(songClock < 0 ? 0 : static_cast<uint32_t>(songClock));
    else
        Rewind();
    rewindRequested_ = false;
    if ((settings_.syncMode == TbSyncSmpte && waitingForLock_) || !clockHadStarted) {
        view_.ShowTime("0:00:00.000");
        view_.ShowStatus("");
    }
    if (wasRecording) FinishTake();
    if (!devicesLost_.empty()) TellDevicesLost();
}

// The last, partly filled buffer ends the take. When memory runs out for it, what was collected
// before is still offered.
void Transport::FinishTake() {
    const int32_t count = std::clamp<int32_t>(recordedBytes_, 0, kRecordBufferSize);
    const bool appended = take_.AppendTakeBytes(take_.CurrentIndex(), static_cast<uint32_t>(count));
    take_.FreeBuffers();
    if (!appended) song_.messages.Say(kMsgTakeMemory);
    if (take_.Size() == 0) {
        take_.Clear();
        if (appended) song_.messages.Say(kMsgNothingRecorded);
        return;
    }
    view_.RecordingFinished();
}

}  // namespace cx
