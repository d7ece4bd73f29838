#pragma once
// The playing side of the song's WAVE sounds: a wave is prepared (opened paused with its samples
// queued) ahead of its event, started when the event is due, and finished when the output
// reports it done. One wave at a time may wait for its turn (the pending wave) while its
// previous sound still plays. Playback problems go to the status line, so that the song plays
// on; the edit dialog's Listen reports through message boxes.

#include <cstdint>
#include <optional>

#include "audio/audio_output.h"
#include "audio/wave_sounds.h"
#include "song/song.h"

namespace cx {

inline constexpr const char* kMsgWavesTooClose = "WAVE events are too close together to play";
inline constexpr const char* kMsgWaveNoDevice =
    "None of the installed WAVE devices can play a WAVE file of this type/format.";
inline constexpr const char* kMsgWaveNoMemoryToPlay = "Not enough memory free to play WAVE";
inline constexpr const char* kMsgListenNoWave =
    "An attempt was made to play a wave file that doesn't exist.";
inline constexpr const char* kMsgListenBusy =
    "This wave file is already playing - wait for it to finish first.";
inline constexpr const char* kMsgListenPlayFailed =
    "An error occured when trying to play the wave.";
inline constexpr const char* kMsgListenUnplayable =
    "No WAVE device on the system will play this type of WAVE file.  Convert the WAVE into "
    "another format.";
inline constexpr const char* kMsgListenSetupFailed =
    "An error occured when trying to setup the wave file for playback.";

class WavePlayer final : public WaveSounds {
  public:
    // Plays the waves of `song`'s wave table through `output`; both outlive the player. The
    // samples are lent to the output while a wave is prepared or playing: the table must not
    // lose a wave before StopAllWaves.
    WavePlayer(Song& song, AudioOutput& output);
    ~WavePlayer() override;
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

    void PrepareWave(int wave) override;
    // With a known due time the sound starts on the output's frame for it; else at once.
    void PlayWave(int wave, bool start, int64_t dueNanos) override;
    void FinishWave(int wave);
    void StopAllWaves();
    void ListenWave(int wave) override;

    void FinishAll() override { StopAllWaves(); }
    void Poll() override { output_.DeliverCompletions(); }
    bool Sounding() const override;

    std::optional<int> Pending() const { return pending_; }

  private:
    bool InTable(int wave) const;
    void OnCompletion(AudioStreamId stream, uint32_t wave);
    // The pending rule: this wave waits for its turn, and a wave that was waiting is lost.
    void MakePending(int wave);

    Song& song_;
    AudioOutput& output_;
    std::optional<int> pending_;
};

}  // namespace cx
