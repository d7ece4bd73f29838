// Renumbering the song's waves before a write, so that a file holds exactly the waves its
// WAVE events use, numbered in the order they are first used.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "files/smf_writer.h"
#include "song/stream_reader.h"
#include "song/undo.h"

namespace cx {

namespace {

constexpr uint8_t kWaveEvent = 0x10;
constexpr uint8_t kWavePrepEvent = 0x11;
constexpr uint32_t kNumberOffset = 4;  // after 00 00 5B and the subtype
constexpr int32_t kUnused = -1;

class Renumbering {
  public:
    Renumbering(const Song& song, size_t waves) : song_(song), newNumber_(waves, kUnused) {}

    // The new number of wave `number`; a number outside the table stands for wave 0.
    uint16_t Use(uint32_t number, bool report) {
        if (number >= newNumber_.size()) {
            if (report) song_.messages.Say(kMsgBadWaveNumber, {number + 1, newNumber_.size()});
            number = 0;
        }
        if (newNumber_[number] == kUnused) newNumber_[number] = next_++;
        return static_cast<uint16_t>(newNumber_[number]);
    }

    int32_t NewNumber(size_t wave) const { return newNumber_[wave]; }
    int32_t UsedCount() const { return next_; }

  private:
    const Song& song_;
    std::vector<int32_t> newNumber_;
    int32_t next_ = 0;
};

void RenumberStream(std::vector<uint8_t>& stream, Renumbering& numbers) {
    StreamWalker walker(stream.data(), stream.data() + stream.size());
    StreamItem item;
    while (walker.Next(item)) {
        if (item.kind != ItemKind::Meta) {
            if (item.kind == ItemKind::Channel || item.kind == ItemKind::SysEx ||
                item.kind == ItemKind::BadStatus)
                continue;
            break;
        }
        if (item.metaType == 0x2F) break;
        if (item.metaType != 0x7F || item.length < kNumberOffset + 1 || item.data[0] != 0x00 ||
            item.data[1] != 0x00 || item.data[2] != 0x5B ||
            (item.data[3] != kWaveEvent && item.data[3] != kWavePrepEvent))
            continue;
        // The walker hands out read-only views of the stream it walks; the number is
        // rewritten in the stream itself at the same place.
        uint8_t* number = stream.data() + (item.data - stream.data()) + kNumberOffset;
        const bool twoBytes = item.length >= kNumberOffset + 2;
        const uint16_t renumbered = numbers.Use(number[0] | (twoBytes ? number[1] << 8 : 0), true);
        number[0] = static_cast<uint8_t>(renumbered);
        if (twoBytes) number[1] = static_cast<uint8_t>(renumbered >> 8);
    }
}

void RenumberEvents(Event* events, size_t count, Renumbering& numbers) {
    for (size_t e = 0; e < count; ++e)
        if (events[e].Type() == kTypeWave)
            events[e].value = numbers.Use(events[e].value & 0xFFFFu, false);
}

}  // namespace

void CompactWaves(Song& song) {
    if (song.waves.empty()) return;
    Renumbering numbers(song, song.waves.size());
    for (int i = 0; i < song.trackCount; ++i)
        if (song.tracks[i].packed) RenumberStream(*song.tracks[i].packed, numbers);
    // The NoteArrays are kept in step, so that the next pack writes the new numbers too. A
    // track whose stream could not be built still has its events here, and keeps its waves.
    for (int i = 0; i < song.trackCount; ++i) {
        Track& t = song.tracks[i];
        if (Event* events = t.noteData()) RenumberEvents(events, t.noteCount, numbers);
    }
    // The events kept for Undo come back into this song, so they must name its waves as they
    // are after this save; a wave only they still use stays, numbered after the tracks' own.
    if (song.undo.records) {
        for (UndoRecord& r : *song.undo.records)
            if (r.events)
                RenumberEvents(r.events->data(), std::min<size_t>(r.count, r.events->size()),
                               numbers);
    }

    std::vector<Wave> kept(static_cast<size_t>(numbers.UsedCount()));
    for (size_t w = 0; w < song.waves.size(); ++w) {
        const int32_t renumbered = numbers.NewNumber(w);
        if (renumbered == kUnused) continue;
        kept[static_cast<size_t>(renumbered)] = std::move(song.waves[w]);
        kept[static_cast<size_t>(renumbered)].number = static_cast<uint16_t>(renumbered);
    }
    song.waves = std::move(kept);
    if (song.waves.empty()) song.waves.shrink_to_fit();
}

}  // namespace cx
