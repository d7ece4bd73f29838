// Writing single events into a PackedStream being built.
#include <cstring>

#include "song/codec.h"
#include "song/codec_internal.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/vlq.h"

namespace cx {

namespace {

using namespace codec;

constexpr size_t kGrowStep = 1024;

// Room for n more bytes at the write position. The block grows by whole steps of 1024 bytes;
// the vector's own growth keeps a long run of small steps linear.
bool Grow(OutputState& st, size_t n) {
    // After the first failure the flag refuses every later request, even one that would fit, so
    // nothing is written after a gap.
    if (st.outOfMemory) return false;
    std::vector<uint8_t>& out = *st.out;
    // Ensure comes here with the flag clear only when position + n exceeds the size, so this
    // cannot wrap. With position 1020, n 8 and size 1024, 4 bytes are missing and the block grows
    // by 1024 to 2048.
    const size_t missing = st.position + n - out.size();
    const size_t grow = (missing + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (!TryResize(out, out.size() + grow)) {
        st.outOfMemory = true;
        return false;
    }
    return true;
}

// Nearly every call finds room, so that test stays inline and growing does not.
inline bool Ensure(OutputState& st, size_t n) {
    if (st.position + n <= st.out->size() && !st.outOfMemory) return true;
    return Grow(st, n);
}

// The test for n comes first, so a null pointer with length 0 is accepted; LongEvent relies on
// that when it finds no data.
void Put(OutputState& st, const uint8_t* bytes, size_t n) {
    if (n == 0 || !Ensure(st, n)) return;
    std::memcpy(st.out->data() + st.position, bytes, n);
    st.position += n;
}

// A small header (delta and the bytes before any payload) is gathered here and written at once.
class Head {
  public:
    void Byte(uint8_t b) { bytes_[n_++] = b; }
    void Vlq(uint32_t v) { n_ += PutVlq(bytes_ + n_, v); }
    void Write(OutputState& st) { Put(st, bytes_, n_); }

  private:
    // Neither Byte nor Vlq checks the bound. The longest header is the kTypeMci one: a five-byte
    // delta, two bytes, a five-byte length and four more bytes, 16 in all.
    uint8_t bytes_[32];
    size_t n_ = 0;
};

// Below 0xF0 the high nibble decides, but in the top group only three exact bytes pass: 0xF8
// shares the nibble of 0xF0 and is still refused.
bool Known(uint8_t status) {
    const uint8_t type = status & 0xF0;
    if (type <= kTypeKeySig) return true;
    if (type >= 0x80 && type <= kTypePitchWheel) return true;
    return status == 0xF0 || status == 0xF7 || status == 0xFF;
}

// Text and MCI go by the high nibble, system exclusive by the exact byte, so that 0xFF, which has
// the same nibble, is not taken for it. For these events the record's value is a handle into the
// track's SubHeap.
bool CarriesLongData(uint8_t status) {
    const uint8_t type = status & 0xF0;
    return type == kTypeText || type == kTypeMci || status == 0xF0 || status == 0xF7;
}

// The common case, written straight into the block: at most a five-byte delta and three bytes.
void Channel(OutputState& st, uint32_t delta, const OutRecord& r) {
    // All eight bytes are reserved before the pointer is taken, because growing may move the
    // block. Position then advances only by what was used: a program change with delta 0 under
    // running status takes two bytes.
    if (!Ensure(st, 8)) return;
    uint8_t* start = st.out->data() + st.position;
    uint8_t* p = start + PutVlq(start, delta);
    // Running status: a status byte equal to the last one written is left out. A stored 0 matches
    // no channel status and so forces the byte to be written.
    if (r.status != st.runningStatus) {
        *p++ = r.status;
        st.runningStatus = r.status;
    }
    *p++ = r.data1 & 0x7F;
    const uint8_t type = r.status & 0xF0;
    if (type != kTypeProgram && type != kTypeChannelPressure) *p++ = r.data2 & 0x7F;
    st.position += static_cast<size_t>(p - start);
}

// The payload is looked up in the SubHeap of the track being written. Without a pool or a block
// the length is 0, and the event is still written, with an empty payload.
void LongEvent(OutputState& st, Head& head, const OutRecord& r) {
    const SubHeap* pool = st.song->tracks[st.track].subHeap.get();
    const uint8_t* bytes = pool ? pool->Data(r.value) : nullptr;
    uint32_t length = bytes ? pool->Size(r.value) : 0;
    const uint8_t type = r.status & 0xF0;
    if (type == kTypeText) {
        // The stored text ends with its zero byte, which the file does not carry.
        if (length > 0 && bytes[length - 1] == 0) --length;
        head.Byte(0xFF);
        head.Byte(r.data1);
        head.Vlq(length);
    } else if (type == kTypeMci) {
        head.Byte(0xFF);
        head.Byte(kMetaSpecific);
        // The declared length covers the header bytes below as well as the payload; it is held at
        // the maximum so that the sum cannot wrap to a small number.
        head.Vlq(length > UINT32_MAX - kSpecificHeader ? UINT32_MAX : length + kSpecificHeader);
        head.Byte(0x00);
        head.Byte(0x00);
        head.Byte(0x5B);
        head.Byte(r.data1);
    } else {
        // Only 0xF7 in data1 selects the 0xF7 form; any other value is written as an ordinary 0xF0
        // message.
        head.Byte(r.data1 == 0xF7 ? 0xF7 : 0xF0);
        head.Vlq(length);
    }
    // Header and payload are two writes. If the first fails, the flag it sets makes the second do
    // nothing too.
    head.Write(st);
    Put(st, bytes, length);
    // Meta and system exclusive events cancel running status in a MIDI file, so the next channel
    // event must write its status byte again.
    st.runningStatus = 0;
}

void Meta(OutputState& st, Head& head, const OutRecord& r) {
    head.Byte(0xFF);
    switch (r.status & 0xF0) {
        case kTypeTempo: {
            const uint32_t microseconds =
                TempoMicroseconds(r.value, static_cast<uint16_t>(r.data1 | r.data2 << 8));
            // The tempo goes out as three bytes, highest first: 500000 microseconds is 0x07A120
            // and becomes 07 A1 20.
            const uint8_t tempo[] = {kMetaTempo, 3, static_cast<uint8_t>(microseconds >> 16),
                                     static_cast<uint8_t>(microseconds >> 8),
                                     static_cast<uint8_t>(microseconds)};
            for (uint8_t b : tempo) head.Byte(b);
            break;
        }
        case kTypeTimeSig: {
            // The denominator is stored as a power of two, so 6 and 3 mean 6/8. Only that
            // signature gets 0x0C as its last byte; the others get 0x08.
            const bool sixEight = r.data1 == 6 && r.data2 == 3;
            const uint8_t sig[] = {kMetaTimeSig, 4,
                                   r.data1,      r.data2,
                                   0x18,         static_cast<uint8_t>(sixEight ? 0x0C : 0x08)};
            for (uint8_t b : sig) head.Byte(b);
            break;
        }
        case kTypeKeySig: {
            const uint8_t key[] = {kMetaKeySig, 2, r.data1, r.data2};
            for (uint8_t b : key) head.Byte(b);
            break;
        }
        case kTypeWave: {
            const uint8_t subtype =
                r.data1 == kSpecificWavePrep ? kSpecificWavePrep : kSpecificWave;
            // The length 6 counts the three fixed bytes, the subtype and the low 16 bits of the
            // value, low byte first: 0x1234 is written as 34 12.
            const uint8_t wave[] = {kMetaSpecific,
                                    6,
                                    0x00,
                                    0x00,
                                    0x5B,
                                    subtype,
                                    static_cast<uint8_t>(r.value),
                                    static_cast<uint8_t>(r.value >> 8)};
            for (uint8_t b : wave) head.Byte(b);
            break;
        }
        default:  // end of track
            head.Byte(kMetaEndOfTrack);
            head.Byte(0);
            break;
    }
    head.Write(st);
    st.runningStatus = 0;
}

}  // namespace

namespace codec {

// The delta is 0 and lastTime is not touched, so the meta event falls at the time of the last
// event and the next delta still counts from there.
void WriteMetaNow(OutputState& st, uint8_t type, const uint8_t* payload, uint32_t length) {
    if (st.outOfMemory) return;
    Head head;
    head.Vlq(0);
    head.Byte(0xFF);
    head.Byte(type);
    head.Vlq(length);
    head.Write(st);
    Put(st, payload, length);
    st.runningStatus = 0;
}

// The out-of-memory flag serves here as the general stop: once it is set, OutEvent, WriteMetaNow
// and Put write nothing more to this state.
void RejectStatus(OutputState& st, uint8_t status) {
    st.song->messages.Say(kMsgInvalidStatusOutEvent, {status});
    st.outOfMemory = true;
}

}  // namespace codec

void OutEvent(OutputState& st, const OutRecord& record) {
    if (st.outOfMemory) return;
    uint32_t time = record.time;
    if (time < st.lastTime) {
        // Shown as the signed 32-bit times they are everywhere else.
        st.song->messages.Say(kMsgEventTimeBeforeOutput,
                              {static_cast<int32_t>(time), static_cast<int32_t>(st.lastTime)});
        // Without this the unsigned subtraction below would wrap. An event at 90 after one at 100
        // is written with delta 0, not with 4294967286.
        time = st.lastTime;
    }
    // A long event without a handle is dropped before lastTime moves, so the next event's delta
    // still counts from the last one handled.
    if (CarriesLongData(record.status) && record.value == 0) return;
    if (!Known(record.status)) {
        RejectStatus(st, record.status);
        return;
    }

    const uint32_t delta = time - st.lastTime;
    st.lastTime = time;
    const uint8_t type = record.status & 0xF0;
    if (type >= 0x80 && type <= kTypePitchWheel) {
        Channel(st, delta, record);
        return;
    }
    Head head;
    head.Vlq(delta);
    if (CarriesLongData(record.status))
        LongEvent(st, head, record);
    else
        Meta(st, head, record);
}

}  // namespace cx
