// Exports for tests: the virtual clock, the in-tick probe, a stand-in audio output for the MCI
// interpreter and the server thread switch.
#include <map>
#include <string>

#include "engine/include/tonebus_test.h"
#include "engine/src/engine_state.h"
#include "engine/src/server.h"
#include "engine/src/sound_player.h"
#include "engine/src/timer.h"

namespace tb {

namespace {

// Plays nothing: it keeps what a real output would report, one second per sound.
class FakeAudio final : public SoundPlayer {
  public:
    // Each call gets a fresh id, starting at 1, even for a name that is already open; it cannot
    // report failure, so the error string stays untouched.
    int Open(const std::string&, std::string&) override {
        sounds_[++last_] = Sound{};
        return last_;
    }
    // A negative `from` keeps the stored position, so play goes on from where the sound was left;
    // the end position is ignored.
    bool Play(int sound, int64_t from, int64_t, std::string&) override {
        if (from >= 0) sounds_[sound].position = from;
        sounds_[sound].sounding = true;
        return true;
    }
    void Stop(int sound) override { sounds_[sound].sounding = false; }
    void Pause(int sound) override { sounds_[sound].sounding = false; }
    void Resume(int sound) override { sounds_[sound].sounding = true; }
    void Seek(int sound, int64_t ms) override { sounds_[sound].position = ms; }
    // Time does not move this: after Play from 200 it stays 200 until a Seek or another Play with
    // a start.
    int64_t Position(int sound) override { return sounds_[sound].position; }
    int64_t Length(int) override { return 1000; }
    // Stays true until Stop, Pause or Close, since no sound reaches its end by itself, however far
    // the clock is advanced.
    bool Sounding(int sound) override { return sounds_[sound].sounding; }
    void Close(int sound) override { sounds_.erase(sound); }

  private:
    struct Sound {
        int64_t position = 0;
        bool sounding = false;
    };
    // Keyed by the id from Open. Lookups use operator[], so an unknown id gets a silent entry at
    // position 0.
    std::map<int, Sound> sounds_;
    int last_ = 0;
};
// Lives as long as the program, so open sounds and the id counter outlast switching the fake
// output off and on.
FakeAudio fakeAudio;

}  // namespace

}  // namespace tb

extern "C" {

TB_EXPORT void TbTestUseVirtualClock(int64_t startMilliseconds) {
    tb::UseVirtualClock(startMilliseconds);
}

TB_EXPORT void TbTestUseRealClock(void) {
    tb::UseRealClock();
}

TB_EXPORT void TbTestAdvance(uint32_t milliseconds) {
    tb::AdvanceVirtualClock(milliseconds);
}

TB_EXPORT int64_t TbTestNow(void) {
    return tb::NowMs();
}

TB_EXPORT bool TbTestInTick(void) {
    return tb::InTimerWork();
}

TB_EXPORT void TbTestUseFakeAudio(bool on) {
    std::lock_guard<std::recursive_mutex> lock(tb::ClientLock());
    tb::SetSoundPlayer(on ? &tb::fakeAudio : nullptr);
}

TB_EXPORT void TbTestUseServerThread(bool on) {
    tb::UseServerThread(on);
}

}  // extern "C"
