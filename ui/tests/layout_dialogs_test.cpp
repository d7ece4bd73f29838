// The Track menu's Split, Merge, Replicate, Clear Section, Controller Fill, Select, Adjustments
// and Information: what their dialogs open on, when OK may close them, and what the commands
// do to the song of a running program.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "song/musical_time.h"
#include "song/song.h"
#include "song/undo.h"
#include "ui/app/commands.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/frame_window.h"
#include "ui/tests/ui_test_support.h"
#include "ui/trackops/layout_commands.h"
#include "ui/trackops/layout_dialogs.h"
#include "ui/trackops/overview_dialogs.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

// Track 0: a tempo; track 1: notes on channels 1 and 3; track 2: controllers on channel 1.
bool WriteFixture(const std::string& path) {
    // Each event gives its time first, then the status byte, two data bytes, a zero and the
    // length. The low half of the status is the channel counted from 0, so 0x90 is channel 1 and
    // 0x92 channel 3.
    return testing::SaveSongMadeBy(path, [](Song& song) {
        const std::vector<std::vector<Event>> tracks = {
            {Event{0, kTypeTempo, 0, 0, 0, 12000}},
            {Event{0, 0x90, 60, 100, 0, 60}, Event{120, 0x92, 64, 100, 0, 60},
             Event{240, 0x90, 67, 100, 0, 60}},
            {Event{0, 0xB0, 7, 100, 0, 0}, Event{480, 0xB0, 7, 50, 0, 0}},
        };
        for (int t = 0; t < 3; ++t) {
            const std::vector<Event>& events = tracks[static_cast<size_t>(t)];
            // Room has to be reserved before the copy, because std::copy writes straight through
            // noteData() and grows nothing. A failed reservation makes the whole fixture fail,
            // which ends up as ok being false in Bench.
            if (ReserveNotes(song, t, static_cast<int64_t>(events.size())) != 0) return false;
            std::copy(events.begin(), events.end(), song.tracks[t].noteData());
            song.tracks[t].noteCount = static_cast<uint32_t>(events.size());
            MarkTrackChanged(song, t, true);
        }
        return true;
    });
}

// A running program with the fixture loaded, track 1 current and the layout commands attached.
// Check ok before anything else: when the start fails, commands stays null and Run() would go
// through a null pointer.
struct Bench {
    Bench() {
        const std::string path =
            QDir(program.Folder()).filePath(QStringLiteral("layout.mid")).toStdString();
        ok = WriteFixture(path) && program.Start(path);
        if (!ok) return;
        // Track 1 has to be current before a command runs: the dialog titles and most of the note
        // counts below are about that track.
        Notify(S(), SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        commands = &AttachLayoutCommands(program.Frame());
    }
    Song& S() { return program.Frame().CurrentSong(); }
    // Runs the command with `fill` as the user; the dialog closes only if OK lets it.
    template <typename Dialog>
    void Run(int command, std::function<void(Dialog&)> fill) {
        // The hook stands in for running the dialog modally. It fills the fields and then answers
        // from the dialog's own result, which is Rejected until an accept goes through, so an OK
        // that was refused reaches the command as a refusal. A failed check inside fill leaves
        // only fill; the result is still read afterwards.
        commands->runDialog = [fill](QDialog& dialog) {
            auto* d = qobject_cast<Dialog*>(&dialog);
            // A dialog of another type counts as not accepted, and fill never sees it.
            if (d == nullptr) return false;
            fill(*d);
            return d->result() == QDialog::Accepted;
        };
        program.Frame().Command(command);
    }
    uint32_t Count(int track) {
        LockNotes(S(), track, false);
        return S().tracks[track].noteCount;
    }

    TestProgram program;
    // Points at the object whose reference AttachLayoutCommands() returned; Bench does not delete
    // it.
    LayoutCommands* commands = nullptr;
    bool ok = false;
};

void ClickOk(OpDialog& d) {
    // A click goes the user's way: a disabled button ignores it, and the dialog can still refuse
    // to close. Calling accept() here would pass over the button's state.
    d.OkButton()->click();
}

// The widget `field` picks out of a dialog of type Dialog; nothing for a dialog of another type.
template <typename Dialog, typename Field>
std::function<QWidget*(QDialog&)> First(Field field) {
    // The field is copied into the returned function, so the lambda given to First() may be a
    // temporary. The declared return type turns each kind of widget pointer into a QWidget*.
    return [field](QDialog& d) -> QWidget* {
        auto* typed = qobject_cast<Dialog*>(&d);
        return typed ? field(*typed) : nullptr;
    };
}

}  // namespace

// Every slot builds its own Bench, so a changed song, its undo steps and an installed dialog hook
// do not carry over into the next slot.
class LayoutDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void splitMovesTheSecondChannelOutAndUndoTakesItBack() {
        Bench b;
        QVERIFY(b.ok);
        // The count is also the index of the track that Split adds, as new tracks go to the end;
        // Count(before) below reads that track.
        const int before = b.S().trackCount;
        b.Run<CXSplitDialog>(CmdSplit, [](CXSplitDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Track 1 Split"));
            // The note field belongs to the choice by[3] alone, which the next test ticks; until
            // then it stays disabled.
            QVERIFY(!d.noteField->isEnabled());
            d.by[0]->setChecked(true);
            ClickOk(d);
        });
        // The first channel's notes go; the other channel's stay.
        QCOMPARE(b.S().trackCount, before + 1);
        // Notes 60 and 67 have status 0x90 and move to the new track; note 64 has 0x92 and
        // remains. That makes 1 and 2 out of 3.
        QCOMPARE(b.Count(1), 1u);
        QCOMPARE(b.Count(before), 2u);
        // One undo has to take back both halves of the split: the added track goes, and its two
        // notes return to track 1.
        b.program.Frame().Command(CmdUndo);
        QCOMPARE(b.S().trackCount, before);
        QCOMPARE(b.Count(1), 3u);
    }

    void splitAtANoteReadsTheNoteName() {
        Bench b;
        QVERIFY(b.ok);
        b.Run<CXSplitDialog>(CmdSplit, [](CXSplitDialog& d) {
            d.by[3]->setChecked(true);
            QVERIFY(d.noteField->isEnabled());
            // A bare number is accepted as well as a name. OK reads it as key 65 and rewrites the
            // field in the name form, which is why the digits are gone afterwards.
            d.noteField->setText(QStringLiteral("65"));
            ClickOk(d);
            QCOMPARE(d.Note(), 65);
            QVERIFY(!d.noteField->text().contains(QStringLiteral("65")));
        });
        // Keys 60 and 64 lie below 65 and leave the track.
        QCOMPARE(b.Count(1), 1u);  // the note at 67 stays
    }

    void clearSectionClosesOnlyWhenFromIsBeforeTo() {
        Bench b;
        QVERIFY(b.ok);
        // The command works on the current track 1 and on track 2, marked here; the counts at the
        // end check both.
        b.S().tracks[2].selected = 1;
        b.Run<CXClearSectionDialog>(CmdClearSection, [](CXClearSectionDialog& d) {
            // From after To: the click on OK must leave the result at Rejected and the dialog
            // usable, so that the same dialog can be corrected and accepted below.
            d.from->setText(QStringLiteral("4:000"));
            d.to->setText(QStringLiteral("0:000"));
            ClickOk(d);
            QCOMPARE(d.result(), int{QDialog::Rejected});
            d.from->setText(QStringLiteral("0:100"));
            d.to->setText(QStringLiteral("4:000"));
            ClickOk(d);
        });
        // The event at time 0 lies before 0:100 in both tracks and is kept. The later ones go: 120
        // and 240 on track 1, 480 on track 2.
        QCOMPARE(b.Count(1), 1u);
        QCOMPARE(b.Count(2), 1u);
    }

    void replicateAppendsCopiesAndMergeNeedsASource() {
        Bench b;
        QVERIFY(b.ok);
        b.Run<CXReplicateDialog>(CmdReplicate, [](CXReplicateDialog& d) {
            d.from->setText(QStringLiteral("0:000"));
            d.to->setText(QStringLiteral("2:000"));
            d.start->setText(QStringLiteral("4:000"));
            d.copies->Buddy()->setText(QStringLiteral("2"));
            ClickOk(d);
        });
        // The three original notes stay and two copies of three are added: 3 + 2 * 3 = 9.
        QCOMPARE(b.Count(1), 9u);
        b.Run<CXMergeDialog>(CmdTrackMerge, [](CXMergeDialog& d) {
            // Tracks 0 to 2 fill the first three rows, and the row after them stands for a new
            // track. The row number is thus the track number, and the current track 1 is
            // preselected.
            QCOMPARE(d.into->count(), 4);
            QCOMPARE(d.into->item(3)->text(), QStringLiteral(" 3: <New Track>"));
            QCOMPARE(d.into->currentRow(), 1);
            // The sources are emptied first to show that OK follows the selection: disabled with
            // none, enabled again with one.
            d.sources->clearSelection();
            QVERIFY(!d.OkButton()->isEnabled());
            d.sources->item(2)->setSelected(true);
            QVERIFY(d.OkButton()->isEnabled());
            ClickOk(d);
        });
        // Track 1 holds nine notes after Replicate, and the two controller events of track 2 join
        // them.
        QCOMPARE(b.Count(1), 11u);
    }

    void controllerFillOpensOnTheTracksChannelAndRamps() {
        Bench b;
        QVERIFY(b.ok);
        // Track 2 holds only events with status 0xB0, so the dialog should open on channel 1,
        // counted from 1 in the field.
        Notify(b.S(), SongChange::ForTrack(ChangeKind::CurrentTrack, 2));
        b.Run<CXControllerFillDialog>(CmdControllerFill, [](CXControllerFillDialog& d) {
            QCOMPARE(d.kind->currentText(), QStringLiteral("Control Change"));
            QCOMPARE(d.channel->Value(), 1);
            // The enumerator is used as a row, so the list must keep the order of TransformKind.
            d.kind->setCurrentIndex(static_cast<int>(TransformKind::ChannelPressure));
            // Changing the kind resets the values to the full range 0 to 127. Channel pressure has
            // no controller number in MIDI, hence the disabled field.
            QCOMPARE(d.startValue->Value(), 0);
            QCOMPARE(d.endValue->Value(), 127);
            QVERIFY(!d.number->isEnabled());
            d.startTime->setText(QStringLiteral("0:000"));
            d.endTime->setText(QStringLiteral("0:010"));
            d.endValue->Buddy()->setText(QStringLiteral("10"));
            ClickOk(d);
        });
        // The two old events stay, and the ramp from 0 to 10 between 0:000 and 0:010 adds eleven,
        // as both ends count.
        QCOMPARE(b.Count(2), 2u + 11u);
    }

    void selectAppliesAndTicksAddAndInformationShowsTheTrack() {
        Bench b;
        QVERIFY(b.ok);
        // The expected names come from FormatKey() on the same song, so the test does not depend
        // on how keys are being written.
        const QString lowest = QString::fromStdString(FormatKey(b.S(), 0));
        const QString middle = QString::fromStdString(FormatKey(b.S(), 60));
        b.Run<CXTrackSelectDialog>(CmdSelect, [&](CXTrackSelectDialog& d) {
            QCOMPARE(d.type->currentText(), QStringLiteral("Note Events"));
            // Notes show as names and are typed as names.
            QCOMPARE(d.low->Buddy()->text(), lowest);
            d.low->Buddy()->setText(middle);
            QCOMPARE(d.low->Value(), 60);
            d.type->setCurrentIndex(7);  // controllers count in numbers
            QCOMPARE(d.low->Buddy()->text(), QStringLiteral("0"));
            d.type->setCurrentIndex(kSelectNoteEvents);
            // Only note 64 has status 0x92, channel 3, so this narrows the choice to one event.
            d.lowChannel->Buddy()->setText(QStringLiteral("3"));
            d.highChannel->Buddy()->setText(QStringLiteral("3"));
            // Apply works while the dialog stays open. It ticks Add, so a further Apply would
            // extend the selection.
            d.apply->click();
            QVERIFY(d.add->isChecked());
            // A lowest key of 70 above a highest of 60 describes no range, and Apply is disabled
            // for it.
            d.low->Buddy()->setText(QStringLiteral("70"));
            d.high->Buddy()->setText(QStringLiteral("60"));
            QVERIFY(!d.apply->isEnabled());
        });
        QCOMPARE(SelectionCount(b.S()), 1u);
        // Selecting changes no events and must leave no undo step.
        QVERIFY(!UndoAvailable(b.S()));
        b.commands->runDialog = [](QDialog& dialog) {
            auto* d = qobject_cast<CXTrackInfoDialog*>(&dialog);
            if (d == nullptr) return false;
            // A failing QCOMPARE does a plain return, which does not compile in a function
            // returning bool. The inner lambda returns nothing, so the checks can live there and
            // the hook can still answer true.
            [&] {
                QCOMPARE(d->windowTitle(), QStringLiteral("Track 1 Information"));
                // Track 1 mixes channels 1 and 3. Its notes start at 0, 120 and 240 and last 60
                // each, so no two sound together and the track reads as monophonic.
                QCOMPARE(d->lines[0]->text(), QStringLiteral("MIDI Events on Multiple Channels"));
                QCOMPARE(d->lines[3]->text(), QStringLiteral("Monophonic track"));
            }();
            return true;
        };
        b.program.Frame().Command(CmdInformation);
    }

    void everyDialogOpensWithTheFocusInItsFirstField() {
        Bench b;
        QVERIFY(b.ok);
        b.S().tracks[2].selected = 1;
        // The name only labels a failure; first picks the widget that should hold the focus out of
        // the dialog that opened.
        struct Case {
            const char* name;
            int command;
            std::function<QWidget*(QDialog&)> first;
        };
        const Case cases[] = {
            {"Split", CmdSplit, First<CXSplitDialog>([](auto& d) { return d.by[0]; })},
            {"Merge", CmdTrackMerge, First<CXMergeDialog>([](auto& d) { return d.sources; })},
            {"Replicate", CmdReplicate, First<CXReplicateDialog>([](auto& d) { return d.from; })},
            {"Clear Section", CmdClearSection,
             First<CXClearSectionDialog>([](auto& d) { return d.from; })},
            {"Controller Fill", CmdControllerFill,
             First<CXControllerFillDialog>([](auto& d) { return d.kind; })},
            {"Select", CmdSelect, First<CXTrackSelectDialog>([](auto& d) { return d.type; })},
            {"Adjustments", CmdAdjustments,
             First<CXAdjustmentsDialog>([](auto& d) { return d.velocity->Buddy(); })},
        };
        for (const Case& c : cases) {
            QWidget* expected = nullptr;
            QWidget* focused = nullptr;
            // The dialog is shown without a modal loop, looked at and rejected. Answering false
            // gives the command nothing to carry out, so the next case meets the same song.
            b.commands->runDialog = [&](QDialog& d) {
                expected = c.first(d);
                d.show();
                // If the window never appears, focused stays null and the check below fails with
                // the case's name.
                if (QTest::qWaitForWindowExposed(&d)) focused = d.focusWidget();
                d.reject();
                return false;
            };
            b.program.Frame().Command(c.command);
            // A null here means that the hook did not run or that another type of dialog opened.
            // The dialogs may be gone by now, so the pointers are only compared, never followed.
            QVERIFY2(expected != nullptr, c.name);
            QVERIFY2(focused == expected, c.name);
        }
    }

    void adjustmentsGoToTheSelectedTracks() {
        Bench b;
        QVERIFY(b.ok);
        b.S().tracks[2].selected = 1;
        b.Run<CXAdjustmentsDialog>(CmdAdjustments, [](CXAdjustmentsDialog& d) {
            d.loops->Buddy()->setText(QStringLiteral("3"));
            // Text that is no number blocks OK and the permanent button alike; the valid -5
            // afterwards has to free OK again.
            d.velocity->Buddy()->setText(QStringLiteral("x"));
            QVERIFY(!d.OkButton()->isEnabled());
            QVERIFY(!d.permanentButton->isEnabled());
            d.velocity->Buddy()->setText(QStringLiteral("-5"));
            ClickOk(d);
        });
        // Track 1 is the current track and track 2 the marked one; both must receive the loops and
        // the velocity.
        for (const int t : {1, 2}) {
            QCOMPARE(int{b.S().tracks[t].loops}, 3);
            QCOMPARE(int{b.S().tracks[t].velocityAdjust}, -5);
        }
    }
};

QTEST_MAIN(LayoutDialogsTest)
#include "layout_dialogs_test.moc"
