/*
 * Records, per port, which programs and keys the tracks use on which channels, offers that record
 * to the output device when playback starts, and lets the owner read it back while playing. A
 * port's block is created at the first use NotePatchUse sees, so a null block means nothing was
 * collected. Clearing zeroes the blocks but keeps them; freeing drops them.
 */
#include "engine/src/patch_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/src/engine_state.h"
#include "engine/src/lifecycle.h"
#include "engine/src/out_queue.h"
#include "engine/src/scheduler.h"
#include "tonebus.h"

namespace tb {

namespace {

// 1024 bytes as the client reads them: requested programs, cached programs, requested drum keys,
// cached drum keys; word p (or k) has bit n set for channel n.
struct PatchUsage {
    std::array<uint16_t, 128> programs{};
    std::array<uint16_t, 128> programsCached{};
    std::array<uint16_t, 128> keys{};
    std::array<uint16_t, 128> keysCached{};
};

std::array<std::unique_ptr<PatchUsage>, kMaxPorts> usage;

bool PortCaches(int port) {
    // The range test comes first because `port` indexes the array after it.
    return port >= 0 && port < kMaxPorts && Devices().ports[port].caching && OutputOf(port);
}

}  // namespace

void NotePatchUse(int port, uint32_t message) {
    const uint8_t type = message & 0xF0;
    // A note-on with velocity 0 is a note-off in MIDI and uses no key.
    const bool noteOn = type == 0x90 && ((message >> 16) & 0x7F) > 0;
    if ((!noteOn && type != 0xC0) || !PortCaches(port)) return;
    if (!usage[port]) usage[port] = std::make_unique<PatchUsage>();
    // For example, message 0x642699 is a note-on for key 38 on channel 9 with velocity 100, so
    // keys[38] gains bit 0x0200. Notes are recorded on every channel, not only a drum channel.
    const uint16_t channelBit = static_cast<uint16_t>(1u << (message & 0x0F));
    const uint8_t data1 = (message >> 8) & 0x7F;
    if (noteOn)
        usage[port]->keys[data1] |= channelBit;
    else
        usage[port]->programs[data1] |= channelBit;
}

void CachePatchesAtStart() {
    for (int p = 0; p < kMaxPorts; ++p) {
        OutputDevice* device = OutputOf(p);
        if (!usage[p] || !device) continue;
        PatchUsage& u = *usage[p];
        // The device works on copies of the requests, so a word it changes shows up in the
        // comparison as something not cached. An error does not end the loop; the remaining ports
        // are still offered.
        u.programsCached = u.programs;
        u.keysCached = u.keys;
        if (!device->CachePatches(u.programsCached.data(), u.keysCached.data()) ||
            u.programsCached != u.programs || u.keysCached != u.keys) {
            SetLastError(kErrSomePatches);
        }
    }
}

void ClearPatchUsage() {
    for (auto& block : usage) {
        if (block) *block = PatchUsage{};
    }
}

void FreeAllPatchUsage() {
    for (auto& block : usage) block.reset();
}

}  // namespace tb

extern "C" TB_EXPORT int16_t X46(int16_t port, int16_t kind, void* buffer, uint16_t size) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        if (tb::Sched().idle.load(std::memory_order_acquire)) {
            tb::SetLastError(tb::kErrNotRunning);
            return 0;
        }
        if (!tb::CheckNotRaw()) return 0;
        // `port` has to be checked before it indexes the arrays below.
        if (port < 0 || port >= tb::OpenOutputCount() || kind == 0) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        if (!tb::Devices().ports[port].caching) {
            tb::SetLastError(tb::kErrNotAvailable);
            return 0;
        }
        // Stays all zeros, and the call still succeeds, when the port has collected nothing.
        std::array<uint8_t, 1024> bytes{};
        if (auto& block = tb::usage[port]) {
            tb::OutputDevice* device = tb::OutputOf(port);
            const uint16_t mask = device ? device->ChannelMask() : 0xFFFF;
            auto put = [&](const std::array<uint16_t, 128>& words, size_t at) {
                for (size_t i = 0; i < words.size(); ++i) {
                    const uint16_t word = words[i];
                    // Low byte first whatever the host's byte order: 0x0200 in keys[38] becomes
                    // 0x00 at byte 588 and 0x02 at byte 589.
                    bytes[at + 2 * i] = static_cast<uint8_t>(word);
                    bytes[at + 2 * i + 1] = static_cast<uint8_t>(word >> 8);
                }
            };
            for (auto* words :
                 {&block->programs, &block->programsCached, &block->keys, &block->keysCached}) {
                // Masks the stored block itself, so channels the device does not take stay cleared
                // after this call.
                for (auto& word : *words) word &= mask;
            }
            put(block->programs, 0);
            put(block->programsCached, 256);
            put(block->keys, 512);
            put(block->keysCached, 768);
        }
        // A smaller buffer receives just the beginning, and a null one turns the call into a plain
        // check.
        if (buffer) std::memcpy(buffer, bytes.data(), std::min<size_t>(size, bytes.size()));
        return 1;
    });
}
