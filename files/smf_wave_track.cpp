// Reading the wave track: the last track chunk of a song with WAVE sounds, one group of the
// program's own events per sound.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "files/smf_chunks.h"
#include "files/wave_table.h"
#include "song/memory.h"
#include "song/message.h"

namespace cx::smf {

namespace {

constexpr uint8_t kWaveStart = 0x12;
constexpr uint8_t kWaveData = 0x13;
constexpr uint8_t kWaveFact = 0x14;
constexpr size_t kWaveNameBytes = 60;
constexpr size_t kWaveStartMinimum = kWaveNameBytes + 2 + 14;  // name, number, a format record

bool TryTake(std::vector<uint8_t>& v, ByteSource& source, size_t n) {
    if (n > source.Remaining() || !AllocationAllowed(n)) return false;
    try {
        v.assign(source.Here(), source.Here() + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    source.Skip(n);
    return true;
}

// One event of the wave track: delta 0, FF 7F, the length, 00 00 5B and the subtype. The
// payload after the subtype is `payload` bytes long and lies wholly inside the data.
bool ReadSpecificHeader(ByteSource& source, uint8_t& subtype, uint32_t& payload) {
    uint8_t head[3];
    uint8_t signature[4];
    uint32_t length = 0;
    if (!source.ReadExact(head, 3) || head[0] != 0x00 || head[1] != 0xFF || head[2] != 0x7F ||
        !source.ReadVlq(length) || length < 4 || !source.ReadExact(signature, 4) ||
        signature[0] != 0x00 || signature[1] != 0x00 || signature[2] != 0x5B)
        return false;
    subtype = signature[3];
    payload = length - 4;
    return payload <= source.Remaining();
}

// One wave: its start event, the optional fact event and the data event. False at the end of
// the wave track, normal or not; whatever was read of an unfinished wave is dropped.
bool ReadOneWave(Song& song, ByteSource& source) {
    // Only a wave start continues the track; FF 2F and anything else end it.
    if (source.Remaining() < 3 || source.Here()[0] != 0x00 || source.Here()[1] != 0xFF ||
        source.Here()[2] != 0x7F)
        return false;
    uint8_t subtype = 0;
    uint32_t payload = 0;
    if (!ReadSpecificHeader(source, subtype, payload) || subtype != kWaveStart ||
        payload < kWaveStartMinimum)
        return false;

    Wave wave;
    const uint8_t* name = source.Here();
    const void* zero = std::memchr(name, 0, kWaveNameBytes);
    const size_t nameLength =
        zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - name) : kWaveNameBytes;
    try {
        wave.name.assign(reinterpret_cast<const char*>(name), nameLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
    source.Skip(kWaveNameBytes);
    uint8_t number[2];
    source.Read(number, 2);
    wave.number = static_cast<uint16_t>(number[0] | number[1] << 8);
    if (!TryTake(wave.format, source, payload - kWaveNameBytes - 2)) return false;

    if (!ReadSpecificHeader(source, subtype, payload)) return false;
    if (subtype == kWaveFact) {
        if (!TryTake(wave.fact, source, payload)) return false;
        if (!ReadSpecificHeader(source, subtype, payload)) return false;
    }
    if (subtype != kWaveData || !TryTake(wave.samples, source, payload)) return false;
    return AddWave(song, std::move(wave)) == 1;
}

}  // namespace

bool ReadWaveTrack(Song& song, ByteSource& source) {
    uint8_t id[4];
    if (!source.ReadExact(id, 4)) return false;
    if (std::memcmp(id, kTrackTag, 4) != 0) {
        if (!song.messages.Ask(ReportMessage::Kind::OkCancel, kMsgAskSearchWaveTrack)) return false;
        source.Seek(source.Position() - 4);
        if (!source.ScanForTag(kTrackTag)) {
            song.messages.Say(kMsgNoTrackHeader);
            return false;
        }
    }
    // The events end the track themselves; the chunk length is not needed.
    uint32_t length = 0;
    if (!source.ReadBigEndian(length, 4)) return true;
    while (ReadOneWave(song, source)) {
    }
    return true;
}

}  // namespace cx::smf
