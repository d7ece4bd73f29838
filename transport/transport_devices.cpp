// Messages straight to the devices: the reset after a stop and the Reset command, and the
// audition of a single event.
#include "options/settings.h"
#include "song/event.h"
#include "song/host.h"
#include "song/song.h"
#include "transport/transport.h"

namespace cx {

namespace {

constexpr uint32_t kAuditionMilliseconds = 250;

}  // namespace

void Transport::ResetDevices(bool afterStop) {
    if (!ClaimEngine(nullptr, ClaimMode::ReclaimShowingErrors)) return;
    engine_.SetSwitch(TbSwThru, settings_.thru != 0);
    engine_.SetSwitch(TbSwExternalStart, settings_.realTime != 0);
    const ResetString& reset = afterStop ? Strings().automatic : Strings().command;
    WaitCursor wait;
    for (int port = 0; port < ports_; ++port) {
        engine_.SetOption(TbOptImmediatePort, static_cast<uint16_t>(port));
        for (int channel = 0; channel < 16; ++channel) {
            size_t at = 0;
            // Status bytes of channel 0 with their data, up to the first byte that is not one.
            while (at < reset.channel.size() && (reset.channel[at] & 0x8F) == 0x80) {
                const uint8_t status = reset.channel[at];
                const auto data = [&](size_t i) -> int16_t {
                    return at + i < reset.channel.size() ? reset.channel[at + i] : 0;
                };
                if (status == 0x80 || status == 0x90) {
                    // Every note of the channel off.
                    for (int16_t key = 0; key < 128; ++key)
                        engine_.SendShort(static_cast<int16_t>(0x90 | channel), key, 0);
                    at += 3;
                } else if (status == 0xC0 || status == 0xD0) {
                    engine_.SendShort(static_cast<int16_t>(status | channel), data(1), 0);
                    at += 2;
                } else {
                    engine_.SendShort(static_cast<int16_t>(status | channel), data(1), data(2));
                    at += 3;
                }
            }
        }
    }
    if (reset.sysexLength > 2) {
        for (int port = 0; port < ports_; ++port) {
            engine_.SetOption(TbOptSysexPort, static_cast<uint16_t>(port));
            engine_.SendSysex(reset.sysex.data(), reset.sysexLength);
        }
    }
    EngineCode();
}

void Transport::AuditionEvent(const Event& event) {
    if (event.status < 0x90 || event.status > 0xEF || playing_) return;
    if (!ClaimEngine(forward_, ClaimMode::ClaimIfNeeded)) return;
    if (audition_.sounding) OnTimer(kAuditionTimer);
    const uint8_t channel = event.Channel();
    const uint8_t port = song_.Current().port;
    if (event.Type() == kTypeNote) {
        if (!view_.StartTimer(kAuditionTimer, kAuditionMilliseconds)) return;
        audition_ = AuditionNote{true, channel, event.data1, event.data2, port};
    }
    engine_.SetOption(TbOptImmediatePort, port);
    if (event.Type() == kTypeProgram && event.data2 < 128) {
        engine_.SendShort(static_cast<int16_t>(0xB0 | channel), 32, 0);
        engine_.SendShort(static_cast<int16_t>(0xB0 | channel), 0, event.data2);
    }
    const bool oneDataByte = event.Type() == kTypeProgram || event.Type() == kTypeChannelPressure;
    engine_.SendShort(event.status, event.data1 & 0x7F, oneDataByte ? 0 : event.data2 & 0x7F);
}

void Transport::ListenWave(int wave) {
    if (waves_ && !playing_) waves_->ListenWave(wave);
}

void Transport::OnTimer(int id) {
    if (id != kAuditionTimer || !audition_.sounding) return;
    view_.KillTimer(kAuditionTimer);
    audition_.sounding = false;
    // The note ends even when another program had the devices meanwhile: it sounded through
    // ours. Its own status with velocity 0 is the note-off every receiver understands.
    if (!ClaimEngine(forward_, ClaimMode::ClaimIfNeeded)) return;
    engine_.SetOption(TbOptImmediatePort, audition_.port);
    engine_.SendShort(static_cast<int16_t>(0x90 | audition_.channel), audition_.key, 0);
}

}  // namespace cx
