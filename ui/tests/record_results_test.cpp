// The record-results dialog: what it opens with, when Ok may be pressed, the canonical trim
// texts, and each of its answers on the song.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "song/musical_time.h"
#include "song/song.h"
#include "song/testing/test_host.h"
#include "song/undo.h"
#include "song/vlq.h"
#include "ui/record/record_results_dialog.h"

using namespace cx;
using namespace cx::ui;

namespace {

// Notes of 60 ticks at the given ticks, as the engine records them.
std::vector<uint8_t> TakeAt(std::initializer_list<uint32_t> ticks) {
    // Ticks must ascend by at least 60: each delta is unsigned and counted from the previous
    // note's end, so an earlier tick would wrap to a huge value. For {240, 960} the deltas written
    // are 240 and 960 - 300 = 660.
    std::vector<uint8_t> out;
    uint32_t last = 0;
    uint8_t bytes[5];
    for (const uint32_t t : ticks) {
        // PutVlq's result is used as the number of bytes it wrote, so a delta above 127, such as
        // 240, takes in its second byte as well.
        out.insert(out.end(), bytes, bytes + PutVlq(bytes, t - last));
        // Note on for key 64, then a delta of 60 and the same key at velocity 0. The second
        // message leaves out its status byte (running status) and ends the note.
        out.insert(out.end(), {0x90, 64, 100, 60, 64, 0});
        last = t + 60;
    }
    // A MIDI end-of-track meta event, at no distance from the last note's end.
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return out;
}

// A song at 480 ticks per beat: track 0 with a tempo, "Bass" and "Keys" with a note each beat.
std::unique_ptr<Song> ThreeTracks() {
    auto song = std::make_unique<Song>();
    song->ticksPerBeat = 480;
    UndoBegin(*song, true);
    const char* names[] = {"", "Bass", "Keys"};
    for (int t = 0; t < 3; ++t) {
        // Room is reserved before the lock, because the pointer LockNotes gives is written through
        // directly.
        ReserveNotes(*song, t, 4);
        Event* notes = LockNotes(*song, t, true);
        if (t == 0) {
            notes[0] = Event{0, kTypeTempo, 0, 0, 0, 12000};
            song->tracks[0].noteCount = 1;
        } else {
            // Notes at 0, 480, 960 and 1440 with keys 40 to 43. The expected times in answers_data
            // are worked out from these, so a change here has to be carried over there.
            for (uint32_t i = 0; i < 4; ++i)
                notes[i] = Event{i * 480, uint8_t(0x90 + t), uint8_t(40 + i), 90, 0, 100};
            song->tracks[t].noteCount = 4;
        }
        song->tracks[t].name = names[t];
        UnlockNotes(*song, t, true);
    }
    UndoEnd(*song);
    // Track 1 is the one the dialog is expected to offer as its destination at first.
    song->currentTrack = 1;
    return song;
}

// A take that expands to nothing becomes an empty RecordedTake, so the mistake shows up in the
// test's comparisons and not as a read of an empty optional.
RecordedTake Take(Song& song, std::initializer_list<uint32_t> ticks) {
    std::optional<RecordedTake> take = ExpandTake(song, TakeAt(ticks));
    return take ? std::move(*take) : RecordedTake{};
}

// W has to match the control's real class: qobject_cast gives null for another one, and the tests
// use the pointer at once.
template <class W>
W* Get(const CXRecordResults& dialog, int id) {
    return qobject_cast<W*>(dialog.Control(id));
}

// Expected texts go through the same formatter, so the tests compare times without fixing how a
// time is written.
QString Time(const Song& song, uint32_t ticks) {
    return QString::fromStdString(FormatTime(song, static_cast<int32_t>(ticks), true));
}

}  // namespace

class RecordResultsTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each test and each data row. The merge choice is static and
    // outlives a dialog, so without the reset one test's answer would be the next one's starting
    // state.
    void init() { CXRecordResults::SetRememberedMerge(false); }

    void opensOnFromToTheCurrentTrackAndTheLastMergeChoice() {
        TestHost host;
        auto song = ThreeTracks();
        song->fromTime = 480;
        song->toTime = 1440;
        CXRecordResults::SetRememberedMerge(true);
        CXRecordResults dialog(*song, Take(*song, {240, 960}));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Record"));
        // A note and its end count as one event, and the end of the take is the end of its last
        // note: 960 + 60 = 1020.
        QCOMPARE(Get<QLabel>(dialog, kRecSummary)->text(),
                 QStringLiteral("2 events were recorded, starting at ") + Time(*song, 240) +
                     QStringLiteral(" and ending at ") + Time(*song, 1020));
        QCOMPARE(Get<QLineEdit>(dialog, kRecTrimBefore)->text(), Time(*song, 480));
        QCOMPARE(Get<QLineEdit>(dialog, kRecTrimAfter)->text(), Time(*song, 1440));
        auto* list = Get<QComboBox>(dialog, kRecDestination);
        // Three tracks plus the entry for a new one, whose index equals the song's track count.
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->itemText(0), QStringLiteral(" 0: "));
        QCOMPARE(list->itemText(1), QStringLiteral(" 1: Bass"));
        QCOMPARE(list->itemText(3), QStringLiteral(" 3: <New Track>"));
        QCOMPARE(list->currentIndex(), 1);
        QVERIFY(Get<QCheckBox>(dialog, kRecMerge)->isChecked());
        QVERIFY(Get<QPushButton>(dialog, kRecOk)->isEnabled());
    }

    void fromNotBeforeToOpensOnTheWholeSong() {
        TestHost host;
        auto song = ThreeTracks();
        // Equal times make an empty range, which the dialog is to treat as no range at all.
        song->fromTime = song->toTime = 960;
        CXRecordResults dialog(*song, Take(*song, {240}));
        QCOMPARE(Get<QLineEdit>(dialog, kRecTrimBefore)->text(), Time(*song, 0));
        QCOMPARE(Get<QLineEdit>(dialog, kRecTrimAfter)->text(), Time(*song, kOpenEnd));
    }

    void okIsEnabledOnlyWhileBeforeIsNotAfterAfter() {
        TestHost host;
        auto song = ThreeTracks();
        CXRecordResults dialog(*song, Take(*song, {240}));
        auto* before = Get<QLineEdit>(dialog, kRecTrimBefore);
        auto* after = Get<QLineEdit>(dialog, kRecTrimAfter);
        auto* ok = Get<QPushButton>(dialog, kRecOk);
        // After is set first, so that the next line alone puts Before past it. Equal times are
        // allowed, and lowering After to 480 shows that editing either field renews the check.
        after->setText(Time(*song, 960));
        before->setText(Time(*song, 1440));
        QVERIFY(!ok->isEnabled());
        before->setText(Time(*song, 960));
        QVERIFY(ok->isEnabled());
        after->setText(Time(*song, 480));
        QVERIFY(!ok->isEnabled());
    }

    void leavingATrimFieldRewritesItCanonically() {
        TestHost host;
        auto song = ThreeTracks();
        CXRecordResults dialog(*song, Take(*song, {240}));
        dialog.show();
        auto* before = Get<QLineEdit>(dialog, kRecTrimBefore);
        const QString typed = QStringLiteral("  ") + Time(*song, 960) + QStringLiteral("  ");
        before->setFocus();
        before->setText(typed);
        // setText does not emit editingFinished, so the signal that leaving the field would give
        // is sent by hand.
        emit before->editingFinished();
        QCOMPARE(before->text(), Time(*song, 960));
        QCOMPARE(before->selectedText(), before->text());
    }

    void answers_data() {
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("tracks");        // the song's tracks after
        QTest::addColumn<QList<int>>("times");  // the destination's event times after
        // The take holds notes at 240 and 480; the trim is 0 .. 1440.
        QTest::newRow("new track") << 3 << false << int{kRecOk} << 4 << QList<int>{240, 480};
        // Bass keeps its notes at 0, 480, 960 and 1440 and gains 240 and 480. The two events at
        // 480 both stay, which makes six.
        QTest::newRow("merge") << 1 << true << int{kRecOk} << 3
                               << QList<int>{0, 240, 480, 480, 960, 1440};
        // Keys loses its notes at 0, 480 and 960, but the one at 1440 stays: the end of the trim
        // is exclusive.
        QTest::newRow("replace") << 2 << false << int{kRecOk} << 3 << QList<int>{240, 480, 1440};
        QTest::newRow("cancel") << 1 << false << int{kRecCancel} << 3
                                << QList<int>{0, 480, 960, 1440};
        QTest::newRow("retry") << 1 << false << int{kRecRetry} << 3
                               << QList<int>{0, 480, 960, 1440};
    }

    void answers() {
        QFETCH(int, destination);
        QFETCH(bool, merge);
        QFETCH(int, button);
        QFETCH(int, tracks);
        QFETCH(QList<int>, times);
        TestHost host;
        auto song = ThreeTracks();
        CXRecordResults dialog(*song, Take(*song, {240, 480}));
        // Only the end is typed. The start keeps the text the dialog opened with.
        Get<QLineEdit>(dialog, kRecTrimAfter)->setText(Time(*song, 1440));
        Get<QComboBox>(dialog, kRecDestination)->setCurrentIndex(destination);
        Get<QCheckBox>(dialog, kRecMerge)->setChecked(merge);
        QTest::mouseClick(Get<QPushButton>(dialog, button), Qt::LeftButton);
        const int expected = button == kRecOk      ? int{QDialog::Accepted}
                             : button == kRecRetry ? CXRecordResults::kRetry
                                                   : int{QDialog::Rejected};
        QCOMPARE(dialog.result(), expected);
        QCOMPARE(song->trackCount, tracks);
        QList<int> after;
        // Read after the click, since in the "new track" row index 3 is a track that OK has just
        // added.
        const Track& t = song->tracks[static_cast<size_t>(destination)];
        for (uint32_t i = 0; i < t.noteCount; ++i) after.push_back(int(t.noteData()[i].time));
        QCOMPARE(after, times);
        if (button == kRecOk) {
            QCOMPARE(CXRecordResults::RememberedMerge(), merge);
            // One Undo has to take back the whole answer, including the added track, so the count
            // is 3 again in each OK row.
            QCOMPARE(Undo(*song), 0);
            QCOMPARE(song->trackCount, 3);
        }
    }

    void aTakeWithoutEventsOpensNoDialog() {
        TestHost host;
        auto song = ThreeTracks();
        // A lone note off for key 60 and the end of the track: bytes were recorded, yet no note
        // comes of them.
        const std::vector<uint8_t> offsOnly = {0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
        QVERIFY(!RunRecordResults(*song, offsOnly, nullptr, {}));
        QCOMPARE(host.Texts(), std::vector<std::string>{"Nothing was recorded."});
        QCOMPARE(song->trackCount, 3);
    }
};

QTEST_MAIN(RecordResultsTest)
#include "record_results_test.moc"
