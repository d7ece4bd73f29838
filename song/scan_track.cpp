// The track summary from a PackedStream, without decoding it into events.
#include <algorithm>
#include <cstring>

#include "song/codec.h"
#include "song/codec_internal.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/song_text.h"
#include "song/stream_reader.h"

namespace cx {

namespace {

using namespace codec;

// The state of one pass over one track. The sounding count covers all channels and keys together,
// and its peak becomes the track's polyphony.
struct Scan {
    Song& song;
    Track& track;
    bool trackZero;
    bool useBank;
    NameRule names;
    ChannelTracker channels;
    uint32_t sounding = 0;
    bool programSeen = false;
};

// The first usable key signature wins, since later ones find songKey already set. The signed count
// of sharps or flats, -7 to 7, is stored as 0 to 14: three flats give 4, no accidentals give 7. A
// short or out-of-range one leaves the key open for a later event.
void KeySignature(Song& song, const StreamItem& item, bool trackZero) {
    if (song.songKey != kSongKeyUnknown || item.length < 2) return;
    const int key = static_cast<int8_t>(item.data[0]) + 7;
    if (key < 0 || key > 14) return;
    song.songKey = static_cast<uint8_t>(key);
    song.minorKey = item.data[1] > 1 ? 0 : item.data[1];
    // Where the song's own key is written, it is the song's and no event; a key that the song
    // cannot write back as it stood stays an event of the track.
    if (trackZero && item.time == 0 && item.length == 2 && item.data[1] <= 1)
        song.songKeySet = true;
}

void Specific(Scan& s, const StreamItem& item) {
    Track& t = s.track;
    // The three bytes 00 00 41 in track zero settle the GM marker only while it is undetermined.
    // The return keeps that event out of the count and the content flags.
    if (s.trackZero && s.song.gmMarker == kGmMarkerUndetermined && item.length == 3 &&
        item.data[0] == 0x00 && item.data[1] == 0x00 && item.data[2] == 0x41) {
        s.song.gmMarker = 1;
        return;
    }
    const int subtype = SpecificSubtype(item);
    if (subtype < 0) return;
    t.contentFlags |= kContentSpecific;
    if (IsStoredSpecific(subtype)) ++t.eventCount;
    if (subtype == kSpecificWave) t.contentFlags |= kContentWave;
    // Eight bytes must follow the header: transpose at 4, velocity at 5, loops at 6 and 7, delay
    // at 8 to 11. The two longer fields have their low byte first, so E8 03 in loops means 1000.
    if (subtype == kSpecificAdjustments && item.length >= kSpecificHeader + 8) {
        t.transpose = static_cast<int8_t>(item.data[4]);
        t.velocityAdjust = static_cast<int8_t>(item.data[5]);
        t.loops = static_cast<uint16_t>(PayloadLE(item, 6, 2));
        t.delay = static_cast<int32_t>(PayloadLE(item, 8, 4));
    }
    // Three four-byte values follow the header, hence 12. They belong to the song, so only track
    // zero may set them.
    if (subtype == kSpecificSongSettings && s.trackZero && item.length >= kSpecificHeader + 12) {
        s.song.wavePrepTime = PayloadLE(item, 4, 4);
        s.song.fromTime = PayloadLE(item, 8, 4);
        s.song.toTime = PayloadLE(item, 12, 4);
    }
}

void Meta(Scan& s, const StreamItem& item) {
    Track& t = s.track;
    const uint8_t type = item.metaType;
    if (IsText(type)) {
        // Take decides whether a text is the track's name, its instrument or a plain text. Only a
        // plain one counts as an event. For the other two the full bytes and the meta type are
        // kept beside the shortened name, so nothing is lost by the cut.
        switch (s.names.Take(item)) {
            case NameRule::kName:
                t.name = NameFromText(item.data, item.length);
                t.nameText = {type,
                              std::string(reinterpret_cast<const char*>(item.data), item.length)};
                break;
            case NameRule::kInstrument:
                t.instrument = NameFromText(item.data, item.length);
                t.instrumentText = {
                    type, std::string(reinterpret_cast<const char*>(item.data), item.length)};
                break;
            case NameRule::kNone:
                ++t.eventCount;
                t.contentFlags |= kContentText;
                break;
        }
        return;
    }
    switch (type) {
        case kMetaPort:
            // A port counts only at time 0; if several stand there, the last one is kept.
            if (item.time == 0 && item.length > 0) t.port = item.data[0];
            break;
        case kMetaTempo:
        case kMetaTimeSig:
            ++t.eventCount;
            t.contentFlags |= kContentTempoOrTimeSig;
            // Tempo and time signature events count as events in whichever track they stand, but
            // only those of track zero enter the song's count of time signatures.
            if (type == kMetaTimeSig && s.trackZero) ++s.song.timeSigEventCount;
            break;
        case kMetaSmpte:
            // Four bytes are required; the fifth, the sub-frames, may be absent and is then 0.
            if (s.trackZero && item.time == 0 && item.length >= 4) {
                std::memcpy(s.song.smpteStart.data(), item.data, 4);
                s.song.smpteSubFrames = item.length >= 5 ? item.data[4] : 0;
                s.song.smpteSet = true;
            }
            break;
        case kMetaKeySig:
            ++t.eventCount;
            KeySignature(s.song, item, s.trackZero);
            break;
        case kMetaSpecific:
            Specific(s, item);
            break;
        default:
            break;
    }
}

void ChannelMessage(Scan& s, const StreamItem& item) {
    Track& t = s.track;
    const uint8_t type = item.status & 0xF0;
    const uint8_t data1 = item.data1 & 0x7F;
    const uint8_t data2 = item.data2 & 0x7F;
    // Under running status the channel is that of an earlier status byte, so it has been noted
    // already and need not be fed again.
    if (item.statusByte) {
        t.contentFlags |= kContentChannel;
        s.channels.Feed(item.status & 0x0F);
    }
    switch (type) {
        case 0x80:
            // A note-off without a sounding note must not take the unsigned count below 0.
            // Note-offs return before the event count, because a note counts once, at its start.
            if (s.sounding > 0) --s.sounding;
            return;
        case 0x90:
            t.lowKey = std::min(t.lowKey, data1);
            t.highKey = std::max(t.highKey, data1);
            // A note-on with velocity 0 is a note-off in MIDI and ends a note instead of starting
            // one.
            if (data2 == 0) {
                if (s.sounding > 0) --s.sounding;
                return;
            }
            ++s.sounding;
            // Polyphony is stored in one byte, so the peak is held at 255 while the sounding count
            // itself may run higher.
            t.polyphony =
                static_cast<uint8_t>(std::max<uint32_t>(t.polyphony, std::min(s.sounding, 255u)));
            break;
        case 0xB0:
            // With several bank selects the last one stays. The message counts as an event whether
            // or not banks are in use.
            if (data1 == kControlBankSelect && s.useBank) t.bank = data2;
            break;
        case 0xC0:
            // Until a different program turns up, t.program is still the first one, so it can
            // serve as the comparison. Once it is kSeveralPrograms it stays that way.
            if (!s.programSeen) {
                s.programSeen = true;
                t.program = data1;
            } else if (t.program != data1) {
                t.program = kSeveralPrograms;
            }
            break;
        default:
            break;
    }
    ++t.eventCount;
}

// The fields are filled only by items that turn up in the stream, so what an earlier scan found
// must go first. Low key 127 above high key 0 means that no note was seen.
void ResetSummary(Track& t) {
    t.eventCount = 0;
    t.endTime = 0;
    t.program = kNoProgram;
    t.bank = kNoBank;
    t.lowKey = 127;
    t.highKey = 0;
    t.polyphony = 0;
    t.port = 0;
    t.contentFlags = 0;
    t.name.clear();
    t.instrument.clear();
    t.nameText = {};
    t.instrumentText = {};
}

}  // namespace

namespace codec {

// The text ends at its first zero byte, or at the given length if it has none, and is then cut to
// kMaxTrackName. Empty text never reaches memchr.
std::string NameFromText(const uint8_t* data, uint32_t length) {
    const void* zero = length ? std::memchr(data, 0, length) : nullptr;
    const size_t used =
        zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : length;
    return std::string(
        CutSongText(std::string_view(reinterpret_cast<const char*>(data), used), kMaxTrackName));
}

}  // namespace codec

// Walks the packed bytes once and hands each item to the helper for its kind; all of them write
// into the same track. A track without packed data ends with the empty summary, and its maps are
// still rebuilt.
void ScanTrack(Song& song, int track) {
    Track& t = song.tracks[track];
    ResetSummary(t);
    const bool trackZero = track == 0;
    if (trackZero) song.timeSigEventCount = 0;

    Scan s{song, t, trackZero, song.options->useBank != 0, {}, {}};
    if (t.packed && !t.packed->empty()) {
        StreamWalker walker(t.packed->data(), t.packed->data() + t.packed->size());
        StreamItem item;
        bool more = true;
        bool badSeen = false;
        while (more && walker.Next(item)) {
            // Each item sets the end, the end-of-track event included, so the silence before that
            // event belongs to the track.
            t.endTime = item.time;
            switch (item.kind) {
                case ItemKind::Meta:
                    if (item.metaType == kMetaEndOfTrack) {
                        // The break leaves only the switch; the loop itself stops through this
                        // variable.
                        more = false;
                        break;
                    }
                    Meta(s, item);
                    break;
                case ItemKind::SysEx:
                    ++t.eventCount;
                    t.contentFlags |= kContentSysEx;
                    break;
                case ItemKind::Channel:
                    ChannelMessage(s, item);
                    break;
                case ItemKind::BadStatus:
                    // A real-time or system byte has no place in a file, but nothing after it
                    // is lost: it is passed over, and said once for the track.
                    if (!badSeen) song.messages.Say(kMsgBadRunningStatus, {item.status});
                    badSeen = true;
                    break;
                // With no status in force the length of the message is unknown and the walk cannot
                // continue. What was gathered up to here is kept.
                case ItemKind::NoStatus:
                    song.messages.Say(kMsgBadRunningStatus, {item.status});
                    more = false;
                    break;
                case ItemKind::Truncated:
                    more = false;
                    break;
            }
        }
    }
    s.channels.Apply(t);
    // RecalcTrack later starts its own end time from this value.
    t.endOfTrack = t.endTime;

    if (trackZero) TrackTimeSigMap(song);
    BuildMeasureMapFromStream(song, track);
}

}  // namespace cx
