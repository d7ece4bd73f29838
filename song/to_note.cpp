// Decoding a PackedStream into a NoteArray: note-offs are paired with their note-ons into
// notes with a length, and the bank selects just before a program change are folded into it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "song/codec.h"
#include "song/codec_internal.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/stream_reader.h"

namespace cx {

namespace {

using namespace codec;

// Reads an encoded stream item by item and stores its events in an array supplied by the caller.
// ToNoteInto passes the items of a StreamWalker to Decoder, which stores a note with the length
// kOpenEnd at its note-on and queues its index in OpenNotes. A later note-off or all-notes-off
// takes the index from there and fills in the length. CloseRemaining has to run after the last
// item, since it gives a length to the notes still open. The bank of each channel is remembered
// between items and copied into its program changes.
constexpr uint32_t kNone = UINT32_MAX;
constexpr size_t kQueues = 16 * 128;  // one per channel and key

size_t QueueOf(uint8_t status, uint8_t key) {
    // The channel sits above seven key bits, so the key must be below 128: status 93 hex with key
    // 60 gives 3 * 128 + 60 = 444.
    return size_t{status & 0x0Fu} << 7 | key;
}

// The open notes of each channel and key, oldest first, linked through their array indexes.
// A note-off closes the oldest open note of its key, which is what a search forward from the
// first open note finds, without the search.
class OpenNotes {
  public:
    // The queues need kNone rather than zeros, because 0 is a valid array index. The capacity must
    // cover every index later given to Push.
    bool Init(size_t capacity) {
        head_.fill(kNone);
        tail_.fill(kNone);
        for (auto& m : busy_) m = {0, 0};
        return TryResize(next_, capacity);
    }

    void Push(uint32_t index, uint8_t status, uint8_t key) {
        const size_t q = QueueOf(status, key);
        next_[index] = kNone;
        if (head_[q] == kNone)
            head_[q] = index;
        else
            next_[tail_[q]] = index;
        tail_[q] = index;
        // One bit per key marks a queue that is not empty. Queue 444 sets bit 60 in the lower half
        // of channel 3.
        busy_[q >> 7][(q >> 6) & 1] |= uint64_t{1} << (q & 63);
    }

    uint32_t Pop(size_t q) {
        const uint32_t index = head_[q];
        if (index == kNone) return kNone;
        head_[q] = next_[index];
        // The bit is cleared only with the last open note, as the same key may have been struck
        // several times.
        if (head_[q] == kNone) {
            tail_[q] = kNone;
            busy_[q >> 7][(q >> 6) & 1] &= ~(uint64_t{1} << (q & 63));
        }
        return index;
    }

    uint32_t PopKey(uint8_t status, uint8_t key) { return Pop(QueueOf(status, key)); }

    // Calls close(index) for every open note of the channel and forgets them.
    template <class Close>
    void PopChannel(uint8_t channel, Close close) {
        for (size_t half = 0; half < 2; ++half) {
            // Works on a copy, because Pop clears bits in busy_ while the loop runs.
            uint64_t bits = busy_[channel][half];
            while (bits != 0) {
                const size_t key = half * 64 + static_cast<size_t>(std::countr_zero(bits));
                // Removes the lowest set bit, the one just turned into a key.
                bits &= bits - 1;
                const size_t q = size_t{channel} << 7 | key;
                for (uint32_t i = Pop(q); i != kNone; i = Pop(q)) close(i);
            }
        }
    }

  private:
    std::array<uint32_t, kQueues> head_;
    std::array<uint32_t, kQueues> tail_;
    std::array<std::array<uint64_t, 2>, 16> busy_;
    std::vector<uint32_t> next_;
};

class Decoder {
  public:
    Decoder(Song& song, Event* notes, uint32_t capacity, bool names, int track, LongTarget target)
        : song_(song),
          notes_(notes),
          capacity_(capacity),
          names_(names),
          track_(track),
          target_(target),
          useBank_(song.options->useBank != 0) {}

    // False when the pairing state could not be had.
    bool Init(size_t streamBytes) {
        // Every stored event takes at least two bytes of the stream.
        return open_->Init(std::min<size_t>(capacity_, streamBytes / 2 + 1));
    }

    // False when the array is full.
    bool Item(const StreamItem& item) {
        // Bank selects belong to a program change that follows them at once: anything else in
        // between (of any channel) keeps them controllers where they stood, so that writing the
        // song back keeps the order of everything at that time.
        if (pendingAny_ && (item.time != pendingTime_ || !ContinuesBank(item)) && !FlushAll())
            return false;
        switch (item.kind) {
            case ItemKind::Meta:
                return Meta(item);
            case ItemKind::SysEx:
                return Store(
                    {item.time, kTypeSysEx, item.status, 0, 0, Long(item.data, item.length, 0)});
            case ItemKind::Channel:
                return Channel(item);
            default:
                return true;
        }
    }

    // Notes left open are closed at the next note of the same channel and key, or at the end.
    void CloseRemaining(uint32_t endTime) {
        std::array<uint32_t, kQueues> follower;
        follower.fill(kNone);
        // Going backwards, follower holds the nearest later note of each key. Two open notes of
        // one key at 100 and 250 with an end time of 400 both get length 150: the later runs to
        // 400, the earlier to 250.
        for (uint32_t i = count_; i-- > 0;) {
            Event& e = notes_[i];
            if (e.Type() != kTypeNote) continue;
            const size_t q = QueueOf(e.status, e.data1 & 0x7F);
            if (e.value == kOpenEnd) {
                const uint32_t until = follower[q] != kNone ? notes_[follower[q]].time : endTime;
                e.value = until - e.time;
            }
            // Closed notes are recorded too, so an open note stops at the next start of its key
            // whatever that note's own length is.
            follower[q] = i;
        }
    }

    // A bank select or program change of the channel whose bank selects wait.
    bool ContinuesBank(const StreamItem& item) const {
        if (item.kind != ItemKind::Channel) return false;
        const Pending& p = pending_[item.status & 0x0F];
        if (p.msb < 0 && p.lsb < 0) return false;
        const uint8_t type = item.status & 0xF0;
        return type == 0xC0 || (type == 0xB0 && (item.data1 == kControlBankSelect ||
                                                 item.data1 == kControlBankSelectLsb));
    }

    // Bank selects still waiting for a program change stay controllers of their own. False
    // when the array is full.
    bool FlushAll() {
        for (uint8_t channel = 0; channel < 16; ++channel)
            if (!Flush(channel)) return false;
        pendingAny_ = false;
        return true;
    }

    uint32_t Count() const { return count_; }

  private:
    bool Store(const Event& e) {
        if (count_ >= capacity_) return false;
        notes_[count_++] = e;
        return true;
    }

    // A LongData block holding `length` bytes and `extra` zero bytes after them; 0 when the
    // pool is full (the event is kept without its data).
    LongHandle Long(const uint8_t* bytes, uint32_t length, uint32_t extra) {
        const uint64_t total = uint64_t{length} + extra;
        // The sum is formed in 64 bits so that a length near the limit is refused instead of
        // wrapping to a small block.
        if (total > UINT32_MAX) return 0;
        LongHandle handle = 0;
        uint8_t* data = nullptr;
        if (target_ == LongTarget::ThroughUndo) {
            handle = AllocLong(song_, track_, static_cast<uint32_t>(total));
            if (handle != 0) data = LockLong(song_, track_, handle);
        } else if (SubHeap* pool = song_.tracks[track_].subHeap.get()) {
            handle = pool->Alloc(static_cast<uint32_t>(total));
            if (handle != 0) data = pool->Data(handle);
        }
        if (data != nullptr && length != 0) std::memcpy(data, bytes, length);
        return handle;
    }

    bool Meta(const StreamItem& item) {
        const uint8_t type = item.metaType;
        if (IsText(type)) {
            if (names_ && nameRule_.Take(item) != NameRule::kNone) return true;
            return Store({item.time, kTypeText, type, 0, 0, Long(item.data, item.length, 1)});
        }
        if (type == kMetaTempo) {
            const uint32_t microseconds =
                PayloadByte(item, 0) << 16 | PayloadByte(item, 1) << 8 | PayloadByte(item, 2);
            const uint32_t value = TempoFromMicroseconds(microseconds);
            const uint16_t keep = TempoKeep(microseconds, value);
            return Store({item.time, kTypeTempo, static_cast<uint8_t>(keep),
                          static_cast<uint8_t>(keep >> 8), 0, value});
        }
        if (type == kMetaKeySig) {
            // Track 0 of a song with a key of its own starts with that key, and so do the
            // tracks copied from one; the key is the song's, no event of the track.
            if (item.time == 0 && names_ && song_.songKeySet && (track_ == 0 || song_.loading) &&
                !songKeyTaken_ && item.length == 2 &&
                item.data[0] == static_cast<uint8_t>(song_.songKey - 7) &&
                item.data[1] == song_.minorKey) {
                songKeyTaken_ = true;
                return true;
            }
            return Store(
                {item.time, kTypeKeySig, PayloadByte(item, 0), PayloadByte(item, 1), 0, 0});
        }
        if (type == kMetaTimeSig)
            return Store(
                {item.time, kTypeTimeSig, PayloadByte(item, 0), PayloadByte(item, 1), 0, 0});
        const int subtype = SpecificSubtype(item);
        if (subtype == kSpecificWave)
            return Store({item.time, kTypeWave, 0, 0, 0, PayloadLE(item, kSpecificHeader, 2)});
        if (subtype >= 0 && subtype <= kSpecificLastMci)
            return Store({item.time, kTypeMci, static_cast<uint8_t>(subtype), 0, 0,
                          Long(item.data + kSpecificHeader, item.length - kSpecificHeader, 0)});
        return true;
    }

    // Overwrites the kOpenEnd mark. A note-off at the time of its note-on gives length 0.
    void Close(uint32_t index, uint32_t time) { notes_[index].value = time - notes_[index].time; }

    bool Channel(const StreamItem& item) {
        uint8_t status = item.status;
        const uint8_t channel = status & 0x0F;
        const uint8_t data1 = item.data1 & 0x7F;
        uint8_t data2 = item.data2 & 0x7F;
        switch (status & 0xF0) {
            case 0x80:
                status = static_cast<uint8_t>(kTypeNote | channel);
                data2 = 0;
                [[fallthrough]];
            case 0x90:
                if (data2 == 0) {
                    const uint32_t index = open_->PopKey(status, data1);
                    if (index != kNone) Close(index, item.time);
                    return true;
                }
                if (!Flush(channel) || !Store({item.time, status, data1, data2, 0, kOpenEnd}))
                    return false;
                open_->Push(count_ - 1, status, data1);
                return true;
            case 0xB0:
                if (data1 == kControlAllNotesOff) {
                    open_->PopChannel(channel, [&](uint32_t i) {
                        Close(i, item.time);
                        notes_[i].flags |= kEndedByAllNotesOffFlag;
                    });
                    break;
                }
                if (useBank_ && (data1 == kControlBankSelect || data1 == kControlBankSelectLsb)) {
                    Pending& p = pending_[channel];
                    const bool msb = data1 == kControlBankSelect;
                    // A second one of a kind leaves the first as it stood.
                    if ((msb ? p.msb : p.lsb) >= 0 && !Flush(channel)) return false;
                    (msb ? p.msb : p.lsb) = static_cast<int16_t>(data2);
                    if (!msb) p.lsbFirst = p.msb < 0;
                    pendingTime_ = item.time;
                    pendingAny_ = true;
                    return true;
                }
                break;
            case 0xC0:
                return Program(item.time, status, data1);
            default:
                break;
        }
        // Anything else on the channel comes between the bank selects and a later program
        // change: they stay controllers of their own, in their place.
        return Flush(channel) && Store({item.time, status, data1, data2, 0, 0});
    }

    // Stores the bank selects of a channel that no program change took, in their order.
    bool Flush(uint8_t channel) {
        // Called for every channel message: nearly always nothing waits.
        if (!pendingAny_) return true;
        Pending& p = pending_[channel];
        if (p.msb < 0 && p.lsb < 0) return true;
        const uint8_t status = static_cast<uint8_t>(kTypeControl | channel);
        const Event msb{
            pendingTime_, status, kControlBankSelect, static_cast<uint8_t>(p.msb), 0, 0};
        const Event lsb{
            pendingTime_, status, kControlBankSelectLsb, static_cast<uint8_t>(p.lsb), 0, 0};
        const bool ok = (p.lsb < 0 || !p.lsbFirst || Store(lsb)) && (p.msb < 0 || Store(msb)) &&
                        (p.lsb < 0 || p.lsbFirst || Store(lsb));
        p = Pending{};
        return ok;
    }

    // A program change takes the bank selects that came just before it, at its time and with
    // nothing else of its channel in between, and keeps how they stood.
    bool Program(uint32_t time, uint8_t status, uint8_t program) {
        Pending& p = pending_[status & 0x0F];
        uint8_t bank = kNoBank;
        uint32_t bytes = 0;
        if (p.msb >= 0 || p.lsb >= 0) {
            bytes = kBankAsRead;
            if (p.msb >= 0) bank = static_cast<uint8_t>(p.msb);
            if (p.lsb >= 0) bytes |= kBankLsbPresent | static_cast<uint32_t>(p.lsb);
            if (p.lsb >= 0 && p.msb >= 0 && p.lsbFirst) bytes |= kBankLsbFirst;
            // The pair this program writes for a bank of its own reads as such a bank again.
            if (bytes == (kBankAsRead | kBankLsbPresent | kBankLsbFirst)) bytes = 0;
        }
        p = Pending{};
        return Store({time, status, program, bank, 0, bytes});
    }

    Song& song_;
    Event* notes_;
    uint32_t capacity_;
    bool names_;
    int track_;
    LongTarget target_;
    bool useBank_;
    uint32_t count_ = 0;
    NameRule nameRule_;
    bool songKeyTaken_ = false;  // the song's own key at the start of track 0
    // The bank selects of each channel that a program change at their time would take; they
    // all stand at pendingTime_. -1 where none came.
    struct Pending {
        int16_t msb = -1;
        int16_t lsb = -1;
        bool lsbFirst = false;
    };
    uint32_t pendingTime_ = 0;
    bool pendingAny_ = false;
    std::array<Pending, 16> pending_{};
    // On the heap because the two queue tables alone take 2 * 2048 * 4 = 16384 bytes.
    std::unique_ptr<OpenNotes> open_ = std::make_unique<OpenNotes>();
};

}  // namespace

namespace codec {

int32_t ToNoteInto(Song& song, Event* notes, uint32_t capacity, const uint8_t* begin,
                   const uint8_t* end, bool names, int track, LongTarget target) {
    if (end < begin || (begin == nullptr && end != nullptr) || (notes == nullptr && capacity)) {
        song.messages.Say(kMsgMemoryFileToNote);
        return -1;
    }
    // An array larger than a result can count is used only as far as a result can count.
    capacity = std::min<uint32_t>(capacity, INT32_MAX);
    try {
        Decoder decoder(song, notes, capacity, names, track, target);
        if (!decoder.Init(static_cast<size_t>(end - begin))) return -1;
        StreamWalker walker(begin, end);
        StreamItem item;
        while (walker.Next(item)) {
            if (item.kind == ItemKind::Meta && item.metaType == kMetaEndOfTrack) break;
            if (item.kind == ItemKind::NoStatus || item.kind == ItemKind::Truncated) break;
            if (!decoder.Item(item)) return -1;
        }
        if (!decoder.FlushAll()) return -1;
        decoder.CloseRemaining(walker.Time());
        return static_cast<int32_t>(decoder.Count());
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace codec

int32_t ToNote(Song& song, Event* notes, uint32_t capacity, const uint8_t* begin,
               const uint8_t* end, bool names, int track) {
    return codec::ToNoteInto(song, notes, capacity, begin, end, names, track,
                             codec::LongTarget::ThroughUndo);
}

}  // namespace cx
