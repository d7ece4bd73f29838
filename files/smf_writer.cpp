// Writing the song's tracks and waves as a Standard MIDI File, to a file or to the clipboard.
#include "files/smf_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "song/clipboard.h"
#include "song/codec.h"
#include "song/host.h"
#include "song/memory.h"
#include "song/stream_reader.h"
#include "song/vlq.h"

namespace cx {

namespace {

constexpr size_t kClipboardBlock = 1024;
constexpr size_t kWaveNameBytes = 60;
constexpr size_t kMaxWaveNameChars = kWaveNameBytes - 1;  // the field keeps its zero
constexpr uint8_t kWaveStart = 0x12;
constexpr uint8_t kWaveData = 0x13;
constexpr uint8_t kWaveFact = 0x14;
constexpr uint32_t kLongestMessage = (uint32_t{1} << 28) - 1;

// Fills the field from its last byte backwards, taking the low byte of the value each time. 480
// with width 2 gives 01 E0; bits that don't fit the width are dropped.
void PutBigEndian(uint8_t* p, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// Length fields in the file are 32 bits wide. A larger size is held at FFFFFFFF instead of
// wrapping round to a small number.
uint32_t Saturated32(size_t n) {
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// The wave track's events go to `put` (bytes, count) one piece at a time, so that the samples
// are written from where they are instead of being copied into a chunk first. The same walk
// counts the chunk's length before it is written.
template <class Put>
void EmitWaveTrack(const Song& song, Put&& put) {
    // Writes the head of one event. The stored length also covers the four signature bytes, hence
    // payload + 4: a wave start with a 16-byte format record has a payload of 60 + 2 + 16 = 78, so
    // the head is 00 FF 7F 52 00 00 5B 12.
    auto specific = [&](uint8_t subtype, size_t payload) {
        uint8_t head[16] = {0x00, 0xFF, 0x7F};
        size_t n = 3 + PutVlq(head + 3, Saturated32(payload + 4));
        const uint8_t signature[] = {0x00, 0x00, 0x5B, subtype};
        std::memcpy(head + n, signature, sizeof signature);
        put(head, n + sizeof signature);
    };
    // The order start, fact, data is what ReadOneWave expects. The fact event is left out when
    // empty, and the reader accepts its absence.
    for (const Wave& wave : song.waves) {
        specific(kWaveStart, kWaveNameBytes + 2 + wave.format.size());
        // The array starts zeroed, so a short name is padded and a long one, cut at 59 characters,
        // still ends in a zero. The wave number follows low byte first, unlike the chunk lengths:
        // 300 is stored as 2C 01.
        uint8_t name[kWaveNameBytes + 2] = {};
        std::memcpy(name, wave.name.data(), std::min(wave.name.size(), kMaxWaveNameChars));
        name[kWaveNameBytes] = static_cast<uint8_t>(wave.number);
        name[kWaveNameBytes + 1] = static_cast<uint8_t>(wave.number >> 8);
        put(name, sizeof name);
        put(wave.format.data(), wave.format.size());
        if (!wave.fact.empty()) {
            specific(kWaveFact, wave.fact.size());
            put(wave.fact.data(), wave.fact.size());
        }
        specific(kWaveData, wave.samples.size());
        put(wave.samples.data(), wave.samples.size());
    }
    // The reader ignores the chunk length and stops at the first event that isn't FF 7F, which is
    // this end-of-track event.
    const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
    put(end, sizeof end);
}

// The length goes out ahead of the body, so the body must be complete beforehand. An empty body is
// not passed to the sink, so its pointer may be null.
bool WriteChunk(ByteSink& sink, const uint8_t* body, size_t size) {
    uint8_t head[8] = {'M', 'T', 'r', 'k'};
    PutBigEndian(head + 4, Saturated32(size), 4);
    return sink.Write(head, sizeof head) && (size == 0 || sink.Write(body, size));
}

// False when a track the target takes could not be packed. Every track is still tried, so
// that what can be packed is current.
bool PackAllTracks(Song& song, WriteTarget target) {
    bool packed = true;
    for (int i = 0; i < song.trackCount; ++i) {
        ShowOperationProgress(static_cast<uint16_t>(i), static_cast<uint16_t>(song.trackCount), 0);
        const bool written = target == WriteTarget::File || song.tracks[i].selected;
        // PackTrack stands left of the && so that it also runs for tracks the target leaves out.
        // Their failure doesn't count: an unselected track that can't be packed won't stop a copy
        // to the clipboard.
        if (PackTrack(song, i) != 0 && written) packed = false;
    }
    ShowOperationProgress(0, 0, 0);
    return packed;
}

// A file gives a message's length in at most four bytes of seven bits; a longer one would be
// written with a length no reader takes. Only a stream longer than that can hold one.
bool MessagesFitTheFormat(const Song& song, WriteTarget target, std::string* why) {
    for (int i = 0; i < song.trackCount; ++i) {
        const Track& t = song.tracks[i];
        if ((target == WriteTarget::Clipboard && !t.selected) || !t.packed ||
            t.packedSize() <= kLongestMessage)
            continue;
        StreamWalker walker(t.packed->data(), t.packed->data() + t.packedSize());
        StreamItem item;
        while (walker.Next(item)) {
            if (item.kind != ItemKind::Meta && item.kind != ItemKind::SysEx &&
                item.kind != ItemKind::Channel)
                break;
            if (item.kind != ItemKind::Channel && item.length > kLongestMessage) {
                song.messages.Say(kMsgMessageTooLong, {i, item.length});
                if (why) *why = FormatPrintf(kMsgMessageTooLong, {i, item.length});
                return false;
            }
            if (item.kind == ItemKind::Meta && item.metaType == 0x2F) break;
        }
    }
    return true;
}

int WriteToClipboard(Song& song) {
    std::vector<uint8_t> block;
    try {
        block.reserve(kClipboardBlock);
    } catch (const std::bad_alloc&) {
        song.messages.Say(kMsgWriteClipboardError);
        return 1;
    }
    MemorySink sink(block);
    if (WriteSmf(song, WriteTarget::Clipboard, sink) != 0) {
        song.messages.Say(kMsgWriteClipboardError);
        return 1;
    }
    ClipboardSlot& clipboard = Clipboard();
    clipboard.Open();
    clipboard.Empty();
    clipboard.Store(RegisterClipboardFormat(kFormatNameSmf), std::move(block));
    clipboard.Close();
    return 0;
}

}  // namespace

bool MemorySink::Write(const uint8_t* bytes, size_t count) {
    if (count == 0) return true;
    // Memory is asked for only when the bytes don't fit the present capacity, and then for the
    // larger of that capacity and the new bytes, since a vector tends to grow by doubling. With
    // 1000 of 1024 bytes used, adding 100 asks about 1024.
    if (block_.size() + count > block_.capacity() &&
        !AllocationAllowed(std::max(block_.capacity(), count)))
        return false;
    try {
        block_.insert(block_.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

bool NeedsWaveTrack(const Song& song) {
    if (!song.waves.empty()) return true;
    for (int i = 0; i < song.trackCount; ++i)
        if (song.tracks[i].contentFlags & kContentWave) return true;
    return false;
}

// Writes the packed streams as they stand, so the tracks must have been packed before. The chunks
// are counted first because the header precedes them; the test in the counting loop must match the
// one in the writing loop.
int WriteSmf(const Song& song, WriteTarget target, ByteSink& sink) {
    const bool file = target == WriteTarget::File;
    int chunks = 0;
    for (int i = 0; i < song.trackCount; ++i)
        if (file || song.tracks[i].selected) ++chunks;
    const bool waveTrack = file && NeedsWaveTrack(song);
    if (waveTrack) ++chunks;

    uint8_t header[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    // One chunk makes a format 0 file, any other count format 1. A single track with a wave track
    // counts as two chunks and so gets format 1.
    PutBigEndian(header + 8, chunks == 1 ? 0 : 1, 2);
    PutBigEndian(header + 10, static_cast<uint32_t>(chunks), 2);
    PutBigEndian(header + 12, song.ticksPerBeat, 2);
    if (!sink.Write(header, sizeof header)) return 1;

    for (int i = 0; i < song.trackCount; ++i) {
        const Track& t = song.tracks[i];
        if (!file && !t.selected) continue;
        const uint8_t* body = t.packed ? t.packed->data() : nullptr;
        if (!WriteChunk(sink, body, t.packedSize())) return 1;
    }
    if (!waveTrack) return 0;

    // The first walk only adds up the sizes, the second writes the bytes. Both must see the same
    // waves, or the length in the chunk head would not match its body.
    size_t length = 0;
    EmitWaveTrack(song, [&](const uint8_t*, size_t n) { length += n; });
    uint8_t head[8] = {'M', 'T', 'r', 'k'};
    PutBigEndian(head + 4, Saturated32(length), 4);
    bool ok = sink.Write(head, sizeof head);
    EmitWaveTrack(song, [&](const uint8_t* bytes, size_t n) {
        // The walk can't be stopped halfway, so after a failed write the remaining pieces are
        // passed over. Empty pieces are skipped too.
        if (ok && n != 0) ok = sink.Write(bytes, n);
    });
    return ok ? 0 : 1;
}

int WriteSong(Song& song, WriteTarget target, const std::string& path, std::string* why) {
    // A track without a current stream would go out empty or stale: the write fails before
    // anything is touched, so the old file, the waves and the changed flag stay as they are.
    if (!PackAllTracks(song, target)) {
        if (target == WriteTarget::File)
            song.messages.Say(kMsgWriteFileError, {path});
        else
            song.messages.Say(kMsgWriteClipboardError);
        if (why) *why = kMsgNotEnoughMemory;
        return 1;
    }
    if (!MessagesFitTheFormat(song, target, why)) return 1;
    CompactWaves(song);
    WaitCursor wait;
    return target == WriteTarget::File ? WriteSongToFile(song, path, why) : WriteToClipboard(song);
}

std::string BackupName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return path + ".bak";
    return path.substr(0, dot) + ".bak";
}

}  // namespace cx
