#pragma once
// Step recording: notes played on the MIDI input, or sent by the on-screen keyboard through the
// engine, are entered into the current track one step at a time. Each note-on becomes a note at
// the start time with the chosen length; once every key is released the start time may advance
// by the step size. The engine records both streams into small capture buffers that are read
// in place as its echo notifications arrive.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/include/tonebus.h"
#include "transport/engine_binding.h"
#include "transport/transport.h"

namespace cx {

struct Settings;
struct Song;

inline constexpr uint32_t kStepCaptureSize = 2048;
inline constexpr int kNoteTypeCount = 7;
inline constexpr const char* kNoteTypeNames[kNoteTypeCount] = {
    "Whole Note",     "Half Note",          "Quarter Note",     "Eighth Note",
    "Sixteenth Note", "Thirty-second Note", "Sixty-fourth Note"};
inline constexpr int kMinStepPercent = 1;
inline constexpr int kMaxStepPercent = 1000;

enum StepRecordMessage : uint32_t {
    kMsgStepBadStatus = 8103,
    kMsgStepBufferFull = 8104,
    kMsgStepWhilePlaying = 8105,
    kMsgStepDevicesInUse = 8106,
    kMsgStepNoMemory = 8107,
    kMsgStepStartFailed = 8108,
};

// The step size: a note type (4 beats shifted right by its index) or a typed number of ticks,
// times 3/2 when only dotted is on and 2/3 when only triplet is.
struct StepSize {
    int noteType = 2;               // quarter note
    std::optional<uint32_t> typed;  // the "or:" field
    bool dotted = false;
    bool triplet = false;

    uint32_t Ticks(uint16_t ticksPerBeat) const;
};

// What the window shows of the recorder.
class StepRecordView {
  public:
    virtual ~StepRecordView() = default;
    virtual void ShowStartTime(uint32_t ticks) = 0;
    // The Record button reads "&Stop" and the status line tells of step recording, or back.
    virtual void ShowRecording(bool on) = 0;
};

class StepRecorder final : public EngineListener {
  public:
    StepRecorder(Song& song, const Settings& settings, StepRecordView& view);
    ~StepRecorder() override;
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    // The transport and its engine, once the engine is bound; null while there is none. A
    // running step recording is stopped first.
    void Attach(Transport* transport, const EngineApi* engine);
    bool Attached() const { return transport_ != nullptr; }

    StepSize& Step() { return step_; }
    uint32_t StepTicks() const;
    void SetPercent(int percent);
    int Percent() const { return percent_; }
    uint32_t NoteLength() const;
    void SetAutoAdvance(bool on) { autoAdvance_ = on; }
    bool AutoAdvance() const { return autoAdvance_; }
    void SetStartTime(int64_t ticks);
    uint32_t StartTime() const { return startTime_; }
    void Forward();
    void Back();
    int HeldNotes() const { return held_; }
    // A different song: start time 0, a quarter note (with the dotted or triplet factor), 100%.
    void OnSongChanged();

    bool Recording() const { return recording_; }
    // The Record button: starts, or asks the engine to stop (the stop completes on its
    // MsgPlayState).
    void OnRecordButton();
    // Fails without a word while no engine is attached.
    bool StartStepRecord();
    void StopStepRecord();
    // Enters the notes of a stream's capture up to `count` bytes into the current buffer.
    void ProcessStepInput(int16_t stream, uint32_t count);

    void OnEngineMessage(uint16_t message, uintptr_t wParam, intptr_t lParam) override;

  private:
    struct Capture {
        std::array<std::vector<uint8_t>, 2> buffers;
        int reading = 0;  // the buffer being read
        uint32_t offset = 0;
        int filling = 0;  // the buffer the engine writes
        uint8_t runningStatus = 0;
        bool active = false;
        TbBlock Block(int index);
    };
    // The reading position inside one stream's pair of buffers.
    struct Cursor;

    Capture& CaptureOf(int16_t stream) { return stream == -1 ? input_ : output_; }
    bool AllocateCaptures(bool withInput);
    void FreeCaptures();
    bool ArmEngine();
    void FailStart(bool engineText);
    void OnBufferFull(uintptr_t wParam);
    void NoteOn(uint8_t status, uint8_t key, uint8_t velocity);
    void NoteOff();

    Song& song_;
    const Settings& settings_;
    const EngineApi* engine_ = nullptr;
    Transport* transport_ = nullptr;
    StepRecordView& view_;
    StepSize step_;
    int percent_ = 100;
    bool autoAdvance_ = true;
    uint32_t startTime_ = 0;
    int held_ = 0;
    bool recording_ = false;
    Capture input_;   // stream -1
    Capture output_;  // stream -2
};

}  // namespace cx
