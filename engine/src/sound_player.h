#pragma once
// What plays WAVE sound files for MCI commands, on top of the engine's audio stream. It may be
// absent (no audio device, or WAVE playing not set up); the MCI interpreter then reports that
// there is no sound output. All calls come from client threads.

#include <cstdint>
#include <string>

namespace tb {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Opens a WAVE file for playing; 0 on failure, with the reason in `error`.
    virtual int Open(const std::string& path, std::string& error) = 0;
    // Plays from `fromMs` (-1: the current position) to `toMs` (-1: the end).
    virtual bool Play(int sound, int64_t fromMs, int64_t toMs, std::string& error) = 0;
    virtual void Stop(int sound) = 0;
    virtual void Pause(int sound) = 0;
    virtual void Resume(int sound) = 0;
    virtual void Seek(int sound, int64_t ms) = 0;
    virtual int64_t Position(int sound) = 0;
    virtual int64_t Length(int sound) = 0;
    // Whether the sound is still sounding (false once a play reached its end).
    virtual bool Sounding(int sound) = 0;
    virtual void Close(int sound) = 0;
};

// Installs the sound player (nullptr: none). The caller keeps it alive while installed.
void SetSoundPlayer(SoundPlayer* player);

}  // namespace tb
