// Sections through the real Qt clipboard: what one copy of the program copies, another pastes,
// and what the clipboard holds from elsewhere is refused without a change.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "song/clipboard.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "trackops/track_clipboard.h"
#include "ui/trackops/overview_dialogs.h"
#include "ui/trackops/section_clipboard.h"

using namespace cx;

namespace {

// Times and lengths are ticks in the timebase passed to SongOf, so the same numbers mean different
// musical lengths in two songs.
struct Note {
    uint32_t time;
    uint8_t key;
    uint32_t length;
};

// A song at the timebase with one track of notes on channel 1.
std::unique_ptr<Song> SongOf(uint16_t timebase, const std::vector<Note>& notes) {
    // Room must be reserved before LockNotes hands out the event pointer, and noteCount is set
    // before UnlockNotes ends the edit. whatTheSystemClipboardHoldsFromElsewhereIsRefused relies
    // on this setup leaving no undo step behind.
    auto song = std::make_unique<Song>();
    song->ticksPerBeat = timebase;
    UndoBegin(*song, true);
    ReserveNotes(*song, 0, static_cast<int64_t>(notes.size()) + 1);
    Event* events = LockNotes(*song, 0, true);
    for (size_t i = 0; i < notes.size(); ++i)
        events[i] = Event{notes[i].time, 0x90, notes[i].key, 100, 0, notes[i].length};
    song->tracks[0].noteCount = static_cast<uint32_t>(notes.size());
    UnlockNotes(*song, 0, true);
    UndoEnd(*song);
    return song;
}

// Pairs come in stored order, so a comparison checks the order of events as well. A note's length
// is read from the event's value field.
std::vector<std::pair<uint32_t, uint32_t>> TimesAndLengths(const Song& song) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const Track& t = song.tracks[0];
    for (uint32_t i = 0; i < t.noteCount; ++i)
        out.emplace_back(t.noteData()[i].time, t.noteData()[i].value);
    return out;
}

// The clipboard takes ownership of the QMimeData, so it must not be deleted here.
void PutOnSystemClipboard(const QString& type, const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace

// Both songs live in one process, so emptying the program's own clipboard between copy and paste
// leaves the system clipboard as the only way across.
class SectionClipboardTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function. Both clipboards outlive a test, so leftovers
    // could otherwise satisfy the next one.
    void init() {
        Clipboard().Empty();
        QGuiApplication::clipboard()->clear();
    }

    void aSectionCopiedInOneSongPastesInAnotherThroughTheSystemClipboard() {
        TestHost host;
        auto source = SongOf(96, {{96, 60, 48}, {300, 62, 10}});
        // To is inclusive: 96 to 191 is 96 ticks, one beat at this timebase. The note at 300 lies
        // outside and must not travel.
        source->fromTime = 96;
        source->toTime = 191;
        const OpReport copied = ui::CopySectionToSystem(*source, {0}, false);
        QVERIFY(!copied.Failed());
        QVERIFY(ui::SystemHoldsSection());
        // The other copy of the program has nothing in its own clipboard.
        Clipboard().Empty();

        auto target = SongOf(480, {{10, 40, 5}});
        // The log has to exist before the paste to catch its SongChanged notice.
        NoticeLog notices(*target);
        const OpReport pasted = ui::PasteSectionFromSystem(*target, {0});
        QVERIFY(!pasted.Failed());
        using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
        // Times scale by 480 / 96 = 5: the copied note moves from 96 to the section's start at 0
        // and its length 48 becomes 240. The 96 tick section becomes 480 ticks, which pushes the
        // old note from 10 to 490.
        QCOMPARE(TimesAndLengths(*target), (Pairs{{0, 240}, {490, 5}}));
        QVERIFY(copied.messages.Empty() && pasted.messages.Empty());
        QVERIFY(!notices.Of(ChangeKind::SongChanged).empty());
        // One undo takes back both the inserted note and the shift of the old one.
        QCOMPARE(Undo(*target), 0);
        QCOMPARE(TimesAndLengths(*target), (Pairs{{10, 5}}));

        // Clear keeps the later times, Delete closes the gap.
        target->fromTime = 0;
        // The section ends one tick before the note at 10, which therefore survives.
        target->toTime = 9;
        ui::ClearSectionOfTracks(*target, {0});
        QCOMPARE(TimesAndLengths(*target), (Pairs{{10, 5}}));
        auto other = SongOf(480, {{5, 40, 5}, {20, 41, 5}});
        other->fromTime = 0;
        other->toTime = 9;
        // Ticks 0 to 9 go with the note at 5, and the note at 20 moves down by 10.
        ui::RemoveSectionOfTracks(*other, {0});
        QCOMPARE(TimesAndLengths(*other), (Pairs{{10, 5}}));
    }

    void aSelectionTravelsTooAndArrivesSelected() {
        TestHost host;
        auto source = SongOf(120, {{100, 60, 10}, {200, 61, 10}});
        source->tracks[0].noteData()[1].flags = kSelectedFlag;
        // The flag was written straight into the event, so the selection count has to be brought
        // up to date by hand.
        RecountSelection(*source);
        QVERIFY(!ui::CopySelectionToSystem(*source, false).Failed());
        Clipboard().Empty();
        auto target = SongOf(120, {{0, 40, 5}});
        target->tracks[0].noteData()[0].status = 0x99;
        UnlockNotes(*target, 0, true);
        QCOMPARE(int{target->tracks[0].channelMode}, int{kOneChannel});
        // Stands in for the user at the dialog: true accepts it, false cancels.
        const auto fill = [](QDialog& dialog) {
            auto* paste = qobject_cast<ui::CXPasteDialog*>(&dialog);
            paste->start->setText(QStringLiteral("0:050"));
            paste->channel->setChecked(true);
            return true;
        };
        QVERIFY(!ui::PasteSelectionCommand(*target, nullptr, fill).Failed());
        QCOMPARE(target->tracks[0].noteCount, 2u);
        // The old note at 0 sorts first, so the pasted one is at index 1. It stood at 200 in the
        // source and lands on the typed start, with its status changed from 0x90 to the track's
        // 0x99.
        const Event pasted = target->tracks[0].noteData()[1];
        QCOMPARE(pasted.time, 50u);
        QCOMPARE(int{pasted.status}, 0x99);
        QVERIFY(pasted.Selected());
        QCOMPARE(SelectionCount(*target), 1u);
        // Cancel pastes nothing.
        QVERIFY(
            !ui::PasteSelectionCommand(*target, nullptr, [](QDialog&) { return false; }).Changed());
        QCOMPARE(target->tracks[0].noteCount, 2u);
    }

    void whatTheSystemClipboardHoldsFromElsewhereIsRefused() {
        struct Case {
            QString type;
            QByteArray bytes;
            const char* message;
        };
        // The first case has a familiar beginning but the wrong type; the others have the right
        // type and bad content. The explicit size 8 keeps the zero bytes, where a plain C string
        // would end after five.
        const Case cases[] = {
            {QStringLiteral("text/plain"), QByteArray("CX H"), kMsgClipboardNoData},
            {ui::kSectionMimeType, QByteArray("CX H\x01\x00\x00\x00", 8), kMsgClipboardInvalid},
            {ui::kSectionMimeType, QByteArray("not a section at all"), kMsgClipboardInvalid},
        };
        for (const Case& c : cases) {
            TestHost host;
            auto target = SongOf(120, {{0, 60, 10}});
            PutOnSystemClipboard(c.type, c.bytes);
            const OpReport pasted = ui::PasteSectionFromSystem(*target, {0});
            QVERIFY(pasted.Failed());
            QCOMPARE(TimesAndLengths(*target),
                     (std::vector<std::pair<uint32_t, uint32_t>>{{0, 10}}));
            QCOMPARE(pasted.messages.Texts(), std::vector<std::string>{c.message});
            // A refused paste must not leave an undo step that would undo nothing.
            QVERIFY(!UndoAvailable(*target));
        }
    }
};

// Supplies main with the application object that the clipboard and the paste dialog need.
QTEST_MAIN(SectionClipboardTest)
#include "section_clipboard_test.moc"
