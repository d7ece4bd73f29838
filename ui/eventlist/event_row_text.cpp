/*
 * Turns one song event into the text pieces of its row, each placed at a column counted in
 * character widths. EventRowPieces lays down the time, the channel and the type name, then
 * DataPieces switches on the event type and adds the data field, with a helper for each longer
 * kind of data. Everything is read through the RowContext and the event, and nothing is kept
 * between calls. EventRowLine flattens finished pieces into a single line.
 */
#include "ui/eventlist/event_row_text.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>

#include "patches/patch_names.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "trackops/value_ops.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

constexpr const char* kTextTypeNames[8] = {"!Error0", "Text   ", "\xC2\xA9      ", "TrkName",
                                           "InsName", "Lyric  ", "Marker ",        "Cue Pt "};

RowPiece Left(int x, QString text) {
    return RowPiece{x, 0, std::move(text)};
}
RowPiece Right(int x, int width, QString text) {
    return RowPiece{x, width, std::move(text)};
}
RowPiece RightNumber(int x, int width, long value) {
    return Right(x, width, QString::number(value));
}

// The long data of a text or MCI event as shown: its bytes up to the terminating zero.
QString LongText(const RowContext& c, const Event& e) {
    // A value of 0 means the event has no long data. No data, a size of 0 and a null lock all end
    // in "Empty".
    const uint32_t size = e.value ? LongSize(*c.song, c.track, e.value) : 0;
    const uint8_t* bytes = size ? LockLong(*c.song, c.track, e.value) : nullptr;
    if (!bytes) return QStringLiteral("Empty");
    const auto* chars = reinterpret_cast<const char*>(bytes);
    // When no zero byte is found, std::find returns the end, so unterminated data is taken whole
    // and nothing past `size` is read.
    const size_t length = std::find(chars, chars + size, '\0') - chars;
    if (length == 0) return QStringLiteral("Empty");
    // A row shows one line; a text's line breaks read as blanks there.
    QString text = FromSongText(std::string_view(chars, length));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Splits the key name after its second character, so that the remainder lines up in a column of
// its own. FormatKey must give at least two characters, as substr(2) throws on a shorter string.
// The third piece, data2, ends at kDataX + 10.
void KeyPieces(const RowContext& c, const Event& e, std::vector<RowPiece>& out) {
    const std::string key = FormatKey(*c.song, e.data1, c.noteNames);
    out.push_back(Left(kDataX, QString::fromStdString(key.substr(0, 2))));
    out.push_back(Left(kDataX + 3, QString::fromStdString(key.substr(2)).trimmed()));
    out.push_back(RightNumber(kDataX + 7, 3, e.data2));
}

QString SysExBytes(const RowContext& c, const Event& e) {
    const uint32_t size = e.value ? LongSize(*c.song, c.track, e.value) : 0;
    const uint8_t* bytes = size ? LockLong(*c.song, c.track, e.value) : nullptr;
    if (!bytes) return QStringLiteral("Empty");
    // Three character widths a byte, as far as the row reaches.
    const int room = std::max(0, (c.rowChars - kDataX) / 3);
    // With the default 54 characters the room is (54 - 26) / 3 = 9 bytes. A leading F0 takes one
    // of these places, leaving eight for the stored bytes.
    QString text;
    int shown = 0;
    // Two hex digits, a blank and the terminator fill this buffer exactly.
    char hex[4];
    if (e.data1 == 0xF0 && shown < room) {
        text += QStringLiteral("F0 ");
        ++shown;
    }
    for (uint32_t i = 0; i < size && shown < room; ++i, ++shown) {
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        text += QLatin1String(hex);
    }
    return text;
}

// "3#", "2b" or "0", then major or minor.
QString KeySignatureText(const Event& e) {
    // The count is a signed number kept in a byte: 0xFD becomes -3 and reads "3b".
    const int count = static_cast<int8_t>(e.data1);
    const QString accidentals = count > 0   ? QStringLiteral("%1#").arg(count)
                                : count < 0 ? QStringLiteral("%1b").arg(-count)
                                            : QStringLiteral("0");
    return accidentals + (e.data2 == 1 ? QStringLiteral(" minor") : QStringLiteral(" major"));
}

// Keeps only what follows the first colon of the full patch name. The result is empty without a
// patch source or without a colon, and c.track must be a valid index into the song's tracks.
QString PatchName(const RowContext& c, const Event& e) {
    if (!c.patches) return {};
    const Track& t = c.song->tracks[static_cast<size_t>(c.track)];
    const std::string name = c.patches->Name(t.port, e.Channel(), e.data1, e.data2, c.patchBase);
    const size_t colon = name.find(':');
    return colon == std::string::npos ? QString() : FromSongText(name.substr(colon + 1));
}

void DataPieces(const RowContext& c, const Event& e, std::vector<RowPiece>& out) {
    const int x = kDataX;
    char buffer[32];
    switch (e.Type()) {
        case kTypeTempo:
            // Tempo is held in hundredths: 12050 gives "120.50".
            std::snprintf(buffer, sizeof buffer, "%3lu.%02lu",
                          static_cast<unsigned long>(e.value / 100),
                          static_cast<unsigned long>(e.value % 100));
            out.push_back(Right(x, 7, QLatin1String(buffer)));
            break;
        case kTypeTimeSig:
            // data2 is the power of two of the lower figure: 6 and 3 give "6/8". The cap at 31
            // keeps the shift defined for a damaged event, as shifting a 32-bit value by 32 or
            // more is not.
            out.push_back(Left(
                x, QStringLiteral("%1/%2").arg(e.data1).arg(1u << std::min<int>(e.data2, 31))));
            break;
        case kTypeText:
        case kTypeMci:
            out.push_back(Left(x, LongText(c, e)));
            break;
        case kTypeWave:
            // An index beyond the song's waves adds no piece, leaving the data field blank.
            if (e.value < c.song->waves.size())
                out.push_back(Left(x, FromSongText(c.song->waves[e.value].name)));
            break;
        case kTypeKeySig:
            out.push_back(Left(x, KeySignatureText(e)));
            break;
        case 0x80:
        case kTypeKeyPressure:
            KeyPieces(c, e, out);
            break;
        case kTypeNote:
            KeyPieces(c, e, out);
            // The length is stored one short: a value of 119 is formatted as 120.
            out.push_back(Right(x + 10, 12,
                                QString::fromStdString(FormatTime(
                                    *c.song, static_cast<int32_t>(e.value + 1), false))));
            break;
        case kTypeControl:
            out.push_back(RightNumber(x, 3, e.data2));
            out.push_back(Left(x + 5, ControllerLabel(e.data1)));
            break;
        case kTypeProgram:
            // Numbered from the patch base: with base 1, data1 of 0 shows as 1. A data2 of 128 or
            // more counts as no bank and is left out below.
            out.push_back(RightNumber(x, 3, e.data1 + c.patchBase));
            if (e.data2 < 128) out.push_back(RightNumber(x + 4, 4, e.data2));
            out.push_back(Left(x + 9, PatchName(c, e)));
            break;
        case kTypeChannelPressure:
            out.push_back(RightNumber(x, 3, e.data1));
            break;
        case kTypePitchWheel:
            // Joins two seven-bit halves, low one first, and centres them: 0 and 64 give 64 * 128
            // - 8192 = 0, and 127 and 127 give 8191.
            out.push_back(RightNumber(x, 5, e.data1 + e.data2 * 128 - 8192));
            break;
        case kTypeSysEx:
            out.push_back(Left(x, SysExBytes(c, e)));
            break;
        default:
            break;
    }
}

}  // namespace

NoteNames EditorNoteNames(const Song& song, const Settings& options) {
    using Pref = Settings::NoteNamePref;
    constexpr uint8_t kCMajor = 7;  // the keys before it in the song-key list have flats
    // With FollowKey, song key 6 still gives flats and 7 gives sharps.
    const bool flats = options.noteNamePref == Pref::Flats ||
                       (options.noteNamePref == Pref::FollowKey && song.songKey < kCMajor);
    return flats ? NoteNames::Flats : NoteNames::Sharps;
}

QString EventTypeName(uint8_t status, uint8_t textType) {
    // The low four bits are dropped, so 0x83 is named like 0x80. `textType` matters only for text
    // events, which lets EventRowPieces pass data1 for every event.
    switch (status & 0xF0) {
        case kTypeTempo:
            return QStringLiteral("Tempo  ");
        case kTypeTimeSig:
            return QStringLiteral("TimeSig");
        case kTypeText:
            return textType < 8 ? QString::fromUtf8(kTextTypeNames[textType])
                                : QStringLiteral("Text   ");
        case kTypeMci:
            return QStringLiteral("MCI    ");
        case kTypeWave:
            return QStringLiteral("Wave   ");
        case kTypeKeySig:
            return QStringLiteral("KeySig ");
        case 0x60:
            return QStringLiteral("Error60");
        case 0x70:
            return QStringLiteral("Error70");
        case 0x80:
            return QStringLiteral("NoteOff");
        case kTypeNote:
            return QStringLiteral("Note On");
        case kTypeKeyPressure:
            return QStringLiteral("KeyPres");
        case kTypeControl:
            return QStringLiteral("CtrlChg");
        case kTypeProgram:
            return QStringLiteral("Pgm Chg");
        case kTypeChannelPressure:
            return QStringLiteral("CnlPres");
        case kTypePitchWheel:
            return QStringLiteral("PtchWhl");
        default:
            return QStringLiteral("Sys Ex ");
    }
}

QString ControllerLabel(int number) {
    const char* name =
        number >= 0 && number < 128 ? kControllerNames[static_cast<size_t>(number)] : "";
    // An empty name, or a number outside 0 to 127, leaves just the number: 130 gives "#130".
    return *name ? QStringLiteral("%1: %2").arg(number).arg(QLatin1String(name))
                 : QStringLiteral("#%1").arg(number);
}

std::vector<RowPiece> EventRowPieces(const RowContext& c, const Event& e) {
    std::vector<RowPiece> out;
    out.reserve(6);
    out.push_back(Right(
        0, 12, QString::fromStdString(FormatTime(*c.song, static_cast<int32_t>(e.time), true))));
    // Only these statuses carry a channel; it is shown counted from 1.
    if (e.status >= 0x80 && e.status <= 0xEF) out.push_back(RightNumber(13, 3, e.Channel() + 1));
    out.push_back(Left(17, EventTypeName(e.status, e.data1)));
    DataPieces(c, e, out);
    return out;
}

QString EventRowLine(const std::vector<RowPiece>& pieces) {
    QStringList parts;
    for (const RowPiece& piece : pieces) parts << piece.text.trimmed();
    // A null QString equals an empty one, so this drops blank pieces that would otherwise leave
    // double blanks in the line.
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

}  // namespace cx::ui
