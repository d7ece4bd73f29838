#pragma once
// The WAVE sounds of a playing song, as the transport drives them: the engine reports each WAVE
// event of a track (and its preparation ahead of time), and the transport hands it on here.

#include <cstdint>

namespace cx {

class WaveSounds {
  public:
    virtual ~WaveSounds() = default;
    // Opens an output for the wave and queues its samples paused, so that it can start at once.
    virtual void PrepareWave(int wave) = 0;
    // Starts a prepared wave, or cancels it when `start` is false (the song is not playing).
    // `dueNanos` is the engine time at which the event is due, or -1 when it is not known.
    virtual void PlayWave(int wave, bool start, int64_t dueNanos) = 0;
    // Stops every prepared or playing wave and finishes them before returning (StopAllWaves).
    virtual void FinishAll() = 0;
    // Delivers the completions of sounds that have ended (FinishWave), on the client thread.
    virtual void Poll() = 0;
    // Whether a started sound still plays: a song that ends by itself ends when its last
    // sound has (the completions come through Poll).
    virtual bool Sounding() const = 0;
    // Plays a wave at once, reporting what went wrong in a message box (the edit dialog's
    // Listen).
    virtual void ListenWave(int wave) = 0;
};

}  // namespace cx
