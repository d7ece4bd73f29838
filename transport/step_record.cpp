/*
 * Enters played notes into the song's current track by reading what the engine records while it
 * records it. Starting claims the engine, allocates a pair of capture buffers per stream and arms
 * the engine with them; from then on OnEngineMessage drives the work. An echo leads to
 * ProcessStepInput, which decodes events through Cursor and calls NoteOn or NoteOff; a full buffer
 * is swapped for its twin; a play-state message ends the recording. The two streams keep separate
 * reading positions but share the start time and the count of held notes.
 */
#include "transport/step_record.h"

#include <algorithm>

#include "options/settings.h"
#include "song/host.h"
#include "song/memory.h"
#include "song/song.h"
#include "trackops/insert_note.h"

namespace cx {

namespace {

// Only notes and system exclusive pass into the captures.
constexpr uint16_t kStepRecordFilter = 0x7C;
constexpr int16_t kStepTimebase = 120;
constexpr uint32_t kStepTempo = 500000;

}  // namespace

uint32_t StepSize::Ticks(uint16_t ticksPerBeat) const {
    // A typed count replaces only the note type; the factors below still apply to it. With 120
    // ticks per beat a quarter note (index 2) is 480 >> 2 = 120, dotted 180, as a triplet 80, and
    // 120 again with both switched on.
    const uint32_t base =
        typed ? *typed
              : (uint32_t{ticksPerBeat} * 4u) >> std::clamp(noteType, 0, kNoteTypeCount - 1);
    if (dotted && !triplet) return base * 3 / 2;
    if (triplet && !dotted) return base * 2 / 3;
    return base;
}

TbBlock StepRecorder::Capture::Block(int index) {
    std::vector<uint8_t>& b = buffers[static_cast<size_t>(index & 1)];
    return TbBlock{b.data(), static_cast<uint32_t>(b.size())};
}

// Reads a stream's bytes in order, from the end of one buffer on into the other, up to what the
// engine has written.
struct StepRecorder::Cursor {
    Capture& capture;
    uint32_t count;  // bytes written into the buffer being filled
    int buffer;
    uint32_t offset;

    bool Next(uint8_t& byte) {
        // At the end of the buffer being filled the position stays put; moving on would read the
        // other buffer's old bytes as new.
        if (offset >= kStepCaptureSize && buffer != capture.filling) {
            buffer ^= 1;
            offset = 0;
        }
        // A buffer the engine is no longer filling is taken as full, so `count` limits only the
        // other one.
        const uint32_t available = buffer == capture.filling ? count : kStepCaptureSize;
        if (offset >= available) return false;
        byte = capture.buffers[static_cast<size_t>(buffer)][offset++];
        return true;
    }
};

StepRecorder::StepRecorder(Song& song, const Settings& settings, StepRecordView& view)
    : song_(song), settings_(settings), view_(view) {}

StepRecorder::~StepRecorder() {
    Attach(nullptr, nullptr);
}

void StepRecorder::Attach(Transport* transport, const EngineApi* engine) {
    if (recording_) {
        // The old pointers are still in place here, because the stop has to reach the engine that
        // is recording.
        engine_->StopPlayback();
        StopStepRecord();
    }
    // If either argument is null both pointers become null, so a test of one answers for the
    // other.
    transport_ = engine ? transport : nullptr;
    engine_ = transport ? engine : nullptr;
}

uint32_t StepRecorder::StepTicks() const {
    return step_.Ticks(song_.ticksPerBeat);
}

void StepRecorder::SetPercent(int percent) {
    percent_ = std::clamp(percent, kMinStepPercent, kMaxStepPercent);
}

uint32_t StepRecorder::NoteLength() const {
    // The product is formed in 64 bits so that a large step times the percentage does not wrap.
    // Fractions are dropped: 120 ticks at 33% give 39.
    return static_cast<uint32_t>(uint64_t{StepTicks()} * static_cast<uint64_t>(percent_) / 100u);
}

void StepRecorder::SetStartTime(int64_t ticks) {
    // The signed 64-bit argument lets Back pass a time before the song: from tick 50 with a step
    // of 120 it asks for -70 and gets 0.
    startTime_ = static_cast<uint32_t>(std::clamp<int64_t>(ticks, 0, kOpenEnd - 1));
    view_.ShowStartTime(startTime_);
}

void StepRecorder::Forward() {
    SetStartTime(int64_t{startTime_} + StepTicks());
}

void StepRecorder::Back() {
    SetStartTime(int64_t{startTime_} - StepTicks());
}

void StepRecorder::OnSongChanged() {
    step_.noteType = 2;
    step_.typed.reset();
    percent_ = 100;
    SetStartTime(0);
}

void StepRecorder::OnRecordButton() {
    if (!recording_ || !engine_) {
        StartStepRecord();
        return;
    }
    // The stop completes when the engine reports it (MsgPlayState).
    if (engine_->StopPlayback() == 0) StopStepRecord();
}

bool StepRecorder::AllocateCaptures(bool withInput) {
    for (Capture* c : {&output_, &input_}) {
        // Without an input the input capture stays inactive, and arming, buffer swaps and reading
        // all pass it over.
        if (c == &input_ && !withInput) continue;
        for (auto& b : c->buffers)
            if (!TryResizeExact(b, kStepCaptureSize)) return false;
        *c = Capture{std::move(c->buffers), 0, 0, 0, 0, true};
    }
    return true;
}

void StepRecorder::FreeCaptures() {
    for (Capture* c : {&output_, &input_}) {
        for (auto& b : c->buffers) std::vector<uint8_t>().swap(b);
        c->active = false;
    }
}

bool StepRecorder::StartStepRecord() {
    if (recording_) return true;
    if (!transport_) return false;
    if (transport_->Playing()) {
        song_.messages.Say(kMsgStepWhilePlaying);
        return false;
    }
    if (transport_->Forwarding()) {
        song_.messages.Say(kMsgStepDevicesInUse);
        return false;
    }
    if (song_.trackCount == 0) {
        // The notes belong in a track of their own after the conductor, made by the first one.
        transport_->CreateConductorTrack();
        SetCurrentTrack(song_, song_.trackCount);
        Notify(song_, SongChange::ForTrack(ChangeKind::CurrentTrack, song_.trackCount));
    }
    if (!transport_->ClaimEngine(this, ClaimMode::ReclaimShowingErrors)) return false;
    const bool withInput = engine_->PortName(-1, nullptr, 0) != 0;
    engine_->LastError();
    // The engine is already claimed for this object, so a failure from here on must also give up
    // the claim: this branch does it directly, ArmEngine through FailStart.
    if (!AllocateCaptures(withInput)) {
        FreeCaptures();
        transport_->ClaimEngine(nullptr, ClaimMode::Reclaim);
        song_.messages.Say(kMsgStepNoMemory);
        return false;
    }
    return ArmEngine();
}

bool StepRecorder::ArmEngine() {
    const Settings& o = settings_;
    engine_->SetOption(TbOptThruPort, o.thruPort);
    engine_->SetSwitch(TbSwThru, o.thru != 0);
    engine_->SetOption(TbOptSyncInternal, 0);
    engine_->SetSwitch(TbSwBeatMessages, 0);
    engine_->SetSwitch(TbSwPlayNotify, 0);
    engine_->SetSwitch(TbSwEchoStream1, 1);  // the input
    engine_->SetSwitch(TbSwEchoStream2, 1);  // the engine's own output
    engine_->SetTimebase(kStepTimebase);
    engine_->SetTempo(kStepTempo);
    engine_->SetOption(TbOptMinTimerPeriod, o.timer);
    engine_->SetOption(TbOptStagingTypes, kStepRecordFilter);
    engine_->SetOption(TbOptRecordFilter, 0);
    engine_->SetSwitch(TbSwSysexRecording, 0);
    // Each stream needs its first buffer before playback starts. The chain stops at the first
    // refusal, so playback is not started without them; the second buffers follow once it runs.
    if (engine_->SetRecordBuffer(output_.Block(0), -2) == 0 ||
        (input_.active && engine_->SetRecordBuffer(input_.Block(0), -1) == 0) ||
        engine_->StartPlayback() == 0) {
        FailStart(false);
        return false;
    }
    recording_ = true;
    held_ = 0;
    transport_->SetStepRecording(true);
    // Playback is already running here, so a refused spare buffer means stopping it and taking
    // back the recording state before FailStart, which does neither.
    if (engine_->GiveBuffer(output_.Block(1), -2, 0) == 0 ||
        (input_.active && engine_->GiveBuffer(input_.Block(1), -1, 0) == 0)) {
        engine_->StopPlayback();
        engine_->ReleaseTracks();
        recording_ = false;
        transport_->SetStepRecording(false);
        FailStart(true);
        return false;
    }
    view_.ShowRecording(true);
    return true;
}

void StepRecorder::FailStart(bool engineText) {
    const std::string text = engine_->LastErrorText();
    engine_->ReleaseTracks();
    transport_->ClaimEngine(nullptr, ClaimMode::Reclaim);
    FreeCaptures();
    if (engineText && !text.empty())
        song_.messages.Say(Message::Verbatim(text));
    else
        song_.messages.Say(kMsgStepStartFailed);
}

void StepRecorder::StopStepRecord() {
    // A stop can arrive twice, from the button and from the engine's play-state message; the
    // second finds nothing to do.
    if (!recording_) return;
    recording_ = false;
    held_ = 0;
    transport_->SetStepRecording(false);
    // The engine holds raw pointers into the capture buffers, so they are freed only after it has
    // released its tracks and the claim is given up.
    engine_->ReleaseTracks();
    transport_->ClaimEngine(nullptr, ClaimMode::Reclaim);
    FreeCaptures();
    view_.ShowRecording(false);
}

void StepRecorder::OnEngineMessage(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case TbMsgRecordEcho: {
            // A top byte of 0xFF in lParam stands for the input stream; any other value is taken
            // as the output stream.
            const int16_t stream = ((static_cast<uint32_t>(lParam) >> 24) & 0xFF) == 0xFF ? -1 : -2;
            const int32_t count = engine_->RecordedBytes(stream);
            if (count >= 0) ProcessStepInput(stream, static_cast<uint32_t>(count));
            break;
        }
        case TbMsgRecordBufferFull:
            OnBufferFull(wParam);
            break;
        case TbMsgRecordOverflow:
            song_.messages.Say(kMsgStepBufferFull);
            // Only the stop is requested here; the cleanup follows with the play-state message.
            engine_->StopPlayback();
            break;
        case TbMsgEngineInternal:
            engine_->HandBack(wParam, lParam);
            break;
        case TbMsgPlayState:
            StopStepRecord();
            break;
        default:
            break;
    }
}

void StepRecorder::OnBufferFull(uintptr_t wParam) {
    const auto* data = reinterpret_cast<const uint8_t*>(wParam);
    for (const int16_t stream : {int16_t{-1}, int16_t{-2}}) {
        Capture& c = CaptureOf(stream);
        for (int i = 0; i < 2 && c.active; ++i) {
            // The full buffer is recognized by its address. Once the captures are freed they are
            // inactive, so a late message matches nothing.
            if (c.buffers[static_cast<size_t>(i)].data() != data) continue;
            // Its bytes are read in place: the buffer goes straight back as the next spare.
            c.filling = i ^ 1;
            if (engine_->GiveBuffer(c.Block(i), stream, 0) == 0) {
                const std::string text = engine_->LastErrorText();
                if (!text.empty()) song_.messages.Say(Message::Verbatim(text));
            }
            return;
        }
    }
}

void StepRecorder::ProcessStepInput(int16_t stream, uint32_t count) {
    Capture& c = CaptureOf(stream);
    if (!c.active) return;
    for (;;) {
        // The cursor works on a copy of the position, which is stored back only after a whole
        // event has been read. An event cut off by `count` is therefore read again from its delta
        // time at the next echo.
        Cursor at{c, count, c.reading, c.offset};
        uint8_t byte = 0;
        // The delta time is of no use: every note goes to the start time.
        do {
            // A delta byte with the top bit set is followed by another: 81 48 takes two passes, 48
            // alone takes one.
            if (!at.Next(byte)) return;
        } while (byte & 0x80);
        if (!at.Next(byte)) return;
        // An event that begins with a data byte reuses the last status: after 90 40 64, the event
        // 43 64 is a note-on for key 0x43.
        uint8_t status = c.runningStatus;
        uint8_t data1 = byte;
        if (byte & 0x80) {
            status = byte;
            // The position is not moved past this event, so later calls stop here again.
            if (status == 0xFF) return;  // the end of the take
            if (!at.Next(data1)) return;
        }
        // Only note-off (8n) and note-on (9n) are accepted. The running status starts at 0, so a
        // data byte before any status ends up here too.
        if (status < 0x80 || status > 0x9F) {
            song_.messages.Say(kMsgStepBadStatus, {status});
            // Nothing after it can be trusted: what was written so far is passed over.
            Cursor end{c, count, c.reading, c.offset};
            while (end.Next(byte)) {
            }
            c.reading = end.buffer;
            c.offset = end.offset;
            return;
        }
        uint8_t data2 = 0;
        if (!at.Next(data2)) return;
        c.runningStatus = status;
        c.reading = at.buffer;
        c.offset = at.offset;
        // A note-on with velocity 0 counts as a release: 90 40 00 goes to NoteOff.
        if ((status & 0xF0) == 0x90 && data2 > 0)
            NoteOn(status, data1, data2);
        else
            NoteOff();
    }
}

void StepRecorder::NoteOn(uint8_t status, uint8_t key, uint8_t velocity) {
    const uint32_t length = NoteLength();
    // The length is stored one tick short: a 120-tick note at tick 0 gets 119 and ends before a
    // next step at 120. A length of 0 stays 0 instead of wrapping.
    const Event note{startTime_, status, key, velocity, 0, length > 0 ? length - 1 : 0};
    if (!InsertEvent(song_, song_.currentTrack, note).Failed()) ++held_;
}

void StepRecorder::NoteOff() {
    // A release with no counted note, such as a key held since before the start, must not move the
    // start time.
    if (held_ == 0) return;
    // A chord of three keys counts to 3 and only the last release advances, so its notes share one
    // start time.
    if (--held_ == 0 && autoAdvance_) Forward();
}

}  // namespace cx
