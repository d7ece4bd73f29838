/*
 * Sends a patch change or a test chord straight to the engine, outside the song. Both claim the
 * engine first and give up quietly when that fails, and both set the port as an option before the
 * short messages, which carry only a channel. A press keeps its port and channel, so that the
 * release silences the same notes.
 */
#include "transport/patch_audition.h"

#include <algorithm>

#include "transport/transport.h"

namespace cx {

namespace {

constexpr uint16_t kImmediatePortOption = 20;

}  // namespace

PatchAudition::~PatchAudition() {
    ReleaseTest();
}

void PatchAudition::ChoosePatch(int port, int channel, uint8_t program, uint8_t bank) {
    channel = std::clamp(channel, 0, 15);
    // The bank goes into the high byte: program 5 in bank 1 is stored as 0x0105.
    transport_.SetCurrentPatch(port, channel, static_cast<uint16_t>(program | bank << 8));
    if (!transport_.ClaimEngine(nullptr, ClaimMode::ClaimIfNeeded)) return;
    const EngineApi& engine = transport_.Engine();
    const auto control = static_cast<int16_t>(0xB0 | channel);
    engine.SetOption(kImmediatePortOption, static_cast<uint16_t>(std::max(port, 0)));
    if (bank < 128) {
        engine.SendShort(control, 32, 0);
        engine.SendShort(control, 0, bank);
    }
    engine.SendShort(static_cast<int16_t>(0xC0 | channel), program & 0x7F, 0);
}

void PatchAudition::PressTest(int port, int channel) {
    if (sounding_ || transport_.Playing()) return;
    if (!transport_.ClaimEngine(nullptr, ClaimMode::ClaimIfNeeded)) return;
    port_ = std::max(port, 0);
    channel_ = std::clamp(channel, 0, 15);
    sounding_ = true;
    SendChord(kChordVelocity);
}

void PatchAudition::ReleaseTest() {
    if (!sounding_) return;
    sounding_ = false;
    // The release is a note-on with velocity 0, which MIDI treats as a note-off.
    if (transport_.EngineClaimed()) SendChord(0);
}

void PatchAudition::SendChord(uint8_t velocity) {
    const EngineApi& engine = transport_.Engine();
    engine.SetOption(kImmediatePortOption, static_cast<uint16_t>(port_));
    for (const uint8_t key : kChord)
        engine.SendShort(static_cast<int16_t>(0x90 | channel_), key, velocity);
}

}  // namespace cx
