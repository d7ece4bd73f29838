// Finding and reading the header chunk and the track chunks of a Standard MIDI File.
#include "files/smf_chunks.h"

#include <cstring>
#include <new>
#include <vector>

#include "song/memory.h"

namespace cx::smf {

namespace {

constexpr uint32_t kHeaderFields = 6;  // format, track count, division
constexpr uint8_t kSmpteFlag = 0x80;
constexpr int kDropFrameRate = 29;  // 29.97 frames per second

bool TryAssign(std::vector<uint8_t>& v, const uint8_t* bytes, size_t n) {
    if (!AllocationAllowed(n)) return false;
    try {
        v.assign(bytes, bytes + n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Reads a chunk id. When it is not `tag`, asks `question` (with the slot for a track) and on
// OK scans for the tag from where the id began. False when there is no chunk: too few bytes
// (silently), Cancel, or no tag found (after `notFound`).
bool FindChunk(Song& song, ByteSource& source, const char tag[4], const Message& question,
               std::initializer_list<MsgArg> args, const char* notFound) {
    uint8_t id[4];
    if (!source.ReadExact(id, 4)) return false;
    if (std::memcmp(id, tag, 4) == 0) return true;
    if (!song.messages.Ask(ReportMessage::Kind::OkCancel, question, args)) return false;
    source.Seek(source.Position() - 4);
    if (source.ScanForTag(tag)) return true;
    song.messages.Say(notFound);
    return false;
}

}  // namespace

bool TimebaseFromDivision(uint16_t division, Timebase& timebase) {
    timebase = Timebase{};
    if ((division >> 8) & kSmpteFlag) {
        // The high byte is minus the frame rate, the low byte the ticks per frame. One beat
        // of 60.00 beats per minute is then one second of frames; the drop-frame rate counts
        // as 30 frames at 59.94 beats per minute, which is 29.97 frames per second.
        const int rate = -static_cast<int8_t>(division >> 8);
        const uint32_t ticksPerFrame = division & 0xFFu;
        if (ticksPerFrame == 0) return false;
        const bool dropFrame = rate == kDropFrameRate;
        timebase.ticksPerBeat = static_cast<uint16_t>((dropFrame ? 30 : rate) * ticksPerFrame);
        timebase.smpteTempo = dropFrame ? 5994 : 6000;
        return true;
    }
    if (division == 0) return false;
    timebase.ticksPerBeat = division;
    return true;
}

bool ReadHeader(Song& song, ByteSource& source, int firstSlot, Header& header) {
    if (!FindChunk(song, source, kHeaderTag, kMsgAskSearchHeader, {}, kMsgNoHeader)) return false;
    uint32_t length = 0, format = 0, tracks = 0, division = 0;
    if (!source.ReadBigEndian(length, 4) || length < kHeaderFields ||
        !source.ReadBigEndian(format, 2) || !source.ReadBigEndian(tracks, 2) ||
        !source.ReadBigEndian(division, 2)) {
        song.messages.Say(kMsgHeaderTooShort);
        return false;
    }
    header.info.format = static_cast<uint16_t>(format);
    header.info.announcedTracks = static_cast<uint16_t>(tracks);
    header.info.division = static_cast<uint16_t>(division);
    header.info.smpte = (division & 0x8000) != 0;
    // Refused before any question is asked: nothing in such a file has a length in time.
    if (!TimebaseFromDivision(header.info.division, header.timebase)) {
        song.messages.Say(kMsgZeroTimebase);
        return false;
    }
    if (format > 1 && !song.messages.Ask(ReportMessage::Kind::OkCancel, kMsgAskUnsupportedFormat,
                                         {static_cast<int>(format)}))
        return false;
    int total = firstSlot + static_cast<int>(tracks);
    header.chunkEnd = total;
    if (total > kMaxTracks) {
        if (!song.messages.Ask(ReportMessage::Kind::OkCancel, kMsgAskTrackLimit,
                               {kMaxTracks, total}))
            return false;
        total = kMaxTracks;
    }
    song.trackCount = total;
    song.ticksPerBeat = header.timebase.ticksPerBeat;
    source.Skip(length - kHeaderFields);
    return true;
}

Chunk ReadTrackChunk(Song& song, ByteSource& source, int slot) {
    if (!FindChunk(song, source, kTrackTag, kMsgAskSearchTrack, {slot}, kMsgNoTrackHeader))
        return Chunk::None;
    uint32_t length = 0;
    if (!source.ReadBigEndian(length, 4)) {
        song.messages.Say(kMsgTrackShortRead, {slot});
        return Chunk::None;
    }
    // The length is a claim of the file: only the bytes that are really there are taken.
    const size_t available = std::min<size_t>(length, source.Remaining());
    std::vector<uint8_t> body;
    if (!TryAssign(body, source.Here(), available)) {
        song.messages.Say(kMsgTrackNoMemory, {slot});
        return Chunk::None;
    }
    source.Skip(available);
    Chunk result = Chunk::Whole;
    if (available < length) {
        // A file cut short still holds the events before the cut; they are kept.
        song.messages.Say(kMsgTrackShortRead, {slot});
        if (available == 0) return Chunk::None;
        result = Chunk::Partial;
    }
    song.tracks[slot].packed = std::move(body);
    return result;
}

bool AtWaveTrack(const ByteSource& source) {
    const uint8_t* p = source.Here();
    const size_t n = source.Remaining();
    // Anything but a track chunk is left to the wave track's own search.
    if (n < 8 || std::memcmp(p, kTrackTag, 4) != 0) return true;
    ByteSource body(p + 8, n - 8);
    uint8_t event[3];
    if (!body.ReadExact(event, 3) || event[0] != 0x00 || event[1] != 0xFF) return false;
    if (event[2] == 0x2F) return true;
    uint32_t length = 0;
    uint8_t signature[4];
    return event[2] == 0x7F && body.ReadVlq(length) && body.ReadExact(signature, 4) &&
           signature[0] == 0x00 && signature[1] == 0x00 && signature[2] == 0x5B &&
           signature[3] == 0x12;
}

bool SkipTrackChunk(ByteSource& source) {
    uint8_t id[4];
    uint32_t length = 0;
    if (!source.ReadExact(id, 4) || std::memcmp(id, kTrackTag, 4) != 0 ||
        !source.ReadBigEndian(length, 4))
        return false;
    source.Skip(length);
    return true;
}

}  // namespace cx::smf
