// The preference, song-setting, MIDI option and import dialogs on the desktop: what their
// fields do while they are open, and what OK leaves in the options, the song
// and the engine. With CX_DIALOG_SHOTS=FOLDER set, a picture of every dialog goes there
// (CX_DIALOG_SHOTS_DARK=1: on a dark palette); ctest names test-output/dialogs of the build.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "config/option_fields.h"
#include "config/settings_file.h"
#include "files/tests/rol_file.h"
#include "song/undo.h"
#include "trackops/timebase.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/options/import_dialogs.h"
#include "ui/options/midi_option_dialogs.h"
#include "ui/options/song_settings_dialogs.h"
#include "ui/pianoroll/piano_roll_window.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;
using cx::ui::testing::WriteSongFile;

namespace {

bool Enabled(CXFrame& frame, int id) {
    // The actions are brought up to date first, so the answer fits the song as it is now.
    frame.UpdateMenus();
    return frame.Action(id)->isEnabled();
}

// Works the next modal dialog as soon as it is open.
void WhenOpen(std::function<void(QWidget&)> work) {
    // Call this before the command: a modal dialog blocks inside Command() until it closes, and
    // only the timer, served by the dialog's own event loop, can reach it there. The work must
    // close the dialog, or Command() does not return.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        // Stopped before the work starts, because the work may itself process events and would
        // otherwise be entered a second time.
        timer->stop();
        // The timer has no parent and cleans up after itself. It is inside its own timeout signal
        // here, so it may only be deleted later.
        timer->deleteLater();
        work(*dialog);
    });
    timer->start();
}

template <class Dialog>
Dialog& As(QWidget& widget) {
    auto* dialog = qobject_cast<Dialog*>(&widget);
    // This runs while a modal dialog is open. A mere return would leave that dialog waiting for
    // ever, so a wrong type ends the program.
    if (!dialog) qFatal("another dialog opened: %s", qPrintable(widget.objectName()));
    return *dialog;
}

// A radio button takes a click only on its indicator and its text, which in a wide group is
// less than its whole rectangle.
void ClickButton(QAbstractButton* button) {
    // The rectangle depends on the button's size and style, so its dialog must be shown and laid
    // out before this is called.
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect clickable =
        button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, clickable.center());
}

// Enters text as a user would who then leaves the field, which is when the dialogs read and tidy
// it.
void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    field->setText(text);
    // setText() clears the modified flag and does not emit editingFinished(), so both are supplied
    // by hand, and the flag only after the text.
    field->setModified(true);
    emit field->editingFinished();
}

// A program running with a fresh song of the given number of tracks, in a folder of its own.
class Started {
  public:
    explicit Started(int tracks = 2) {
        const std::string path = QDir(program.Folder()).filePath("song.mid").toStdString();
        // A failed QVERIFY would only leave the constructor and let the test go on without a
        // program, so a failed start ends the run.
        if (!WriteSongFile(path, tracks) || !program.Start(path))
            qFatal("the program did not start");
    }
    CXFrame& Frame() { return program.Frame(); }
    Song& S() { return program.Frame().CurrentSong(); }
    TestProgram program;
};

}  // namespace

class OptionDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void PunchInAndImportSysExNeedTracks() {
        Started run(0);
        CXFrame& frame = run.Frame();
        QVERIFY(!Enabled(frame, CmdPunchIn));
        QVERIFY(!Enabled(frame, CmdImportSysEx));  // the current track is 0
    }

    void PreferencesStoreTheFieldsAndTheTextEncoding() {
        Started run;
        // The work is set up before the command, which returns only once the dialog has closed;
        // the options are therefore final at the checks below.
        WhenOpen([](QWidget& w) {
            auto& d = As<PreferencesDialog>(w);
            QCOMPARE(d.MiddleC().Value(), 5);
            QCOMPARE(d.TimeFormat()->currentText(), QString("1.1:000"));
            d.PatchBase()->button(0)->click();
            d.VelocityScale().SetValue(8);
            d.TextEncoding()->setCurrentIndex(3);
            d.accept();
        });
        run.Frame().Command(CmdPreferences);
        QCOMPARE(ProgramOptions().patchBse, 0);
        QCOMPARE(ProgramOptions().veloc, 8);
        QCOMPARE(ProgramOptions().textEncoding, 3);
        QVERIFY(SettingsDirty());
    }

    // The Piano Roll's "Colour..." reaches the dialog through the router; OK stores the colour.
    void ThePianoRollsColourCommandStoresTheNoteColours() {
        Started run;
        WhenOpen([](QWidget& w) {
            auto& d = As<NoteColoursDialog>(w);
            // The first index picks the colour and the second its component: 1 and 0 are the red
            // of noteClr[1], as the check after the command reads it.
            d.Field(1, 0).SetValue(200);
            d.accept();
        });
        run.Frame().Command(CmdRollColours);
        QCOMPARE(ColourFromStored(ProgramOptions().noteClr[1]).red, 200);
    }

    void ChoosingMinorAndCancellingLeavesTheScaleMajor() {
        Started run;
        // The dialog works on the song itself while it is open. A choice shows in the song before
        // OK, and cancelling has to put the old scale back.
        SongKeyDialog dialog(run.S());
        dialog.Scale()->button(1)->click();
        QCOMPARE(run.S().minorKey, 1);  // at once
        dialog.reject();
        QCOMPARE(run.S().minorKey, 0);
    }

    void InputRemapFieldsFollowTheModeAndOkSendsTheMap() {
        Started run;
        auto* transport = run.program.transport;
        // The count is taken before the command so that exactly one map can be shown to reach the
        // engine.
        const int before = transport->inputMaps;
        WhenOpen([](QWidget& w) {
            auto& d = As<InputRemapDialog>(w);
            // In the mode the dialog opens with, the channel fields are out of use; choosing mode
            // 2 enables them.
            QVERIFY(!d.Channel(0).edit->isEnabled());
            d.Mode()->button(2)->click();
            QVERIFY(d.Channel(0).edit->isEnabled());
            d.Channel(0).SetValue(5);
            d.accept();
        });
        run.Frame().Command(CmdInputRemap);
        QCOMPARE(ProgramOptions().remap, 2);
        // The field counts channels from 1 and the option from 0, so 5 is stored as 4.
        QCOMPARE(ProgramOptions().remapCh[0], 4);
        QCOMPARE(transport->inputMaps, before + 1);
    }

    void MetronomeModeReachesTheEngineAtOnceAndNotesReadAsNames() {
        Started run;
        std::vector<std::string> told;
        // The callback writes down each report as count-in, mode and the record-only mark, so the
        // list shows both what was told and how often.
        MetronomeDialog dialog(ProgramOptions(), 2, [&](int countIn, int mode, bool recordOnly) {
            told.push_back(std::to_string(countIn) + " " + std::to_string(mode) +
                           (recordOnly ? " record only" : ""));
        });
        QCOMPARE(dialog.Note(0)->text(), QString("C  3"));  // the program's note form
        dialog.CountIn().SetValue(2);
        dialog.Mode()->button(2)->click();
        dialog.RecordOnly()->click();
        // Changing the count-in alone reports nothing: the first entry comes from the click on
        // mode 2 and already carries the count-in of 2.
        QCOMPARE(told, (std::vector<std::string>{"2 2", "2 2 record only"}));
        // The text is read as a key and written back in the program's form. F# 3 is 3 * 12 + 6 =
        // 42, the value Fields() returns for it below.
        Type(dialog.Note(0), "f#3");
        QCOMPARE(dialog.Note(0)->text(), QString("F# 3"));
        // Text that names no note is dropped, and the field returns to its last good value.
        Type(dialog.Note(0), "no note");
        QCOMPARE(dialog.Note(0)->text(), QString("F# 3"));
        dialog.Port().SetValue(9);
        const MetronomeFields f = dialog.Fields();
        QCOMPARE(f.note1, 42);
        // The 9 comes back as 2, the number handed to the constructor.
        QCOMPARE(f.port, 2);
    }

    void AdvancedClockSourceStartTimeAndReset() {
        Started run;
        AdvancedDialog dialog(AdvancedFromSettings(ProgramOptions(), run.S()), 4);
        // Ticked first, so that the change of clock source can be seen to untick it.
        dialog.Check(AdvancedDialog::SendClocks)->setChecked(true);
        // Source 1 ticks WaitStart and unticks SendClocks; going back to source 0 unticks
        // WaitStart again.
        dialog.ClockSource()->button(1)->click();
        QVERIFY(dialog.Check(AdvancedDialog::WaitStart)->isChecked());
        QVERIFY(!dialog.Check(AdvancedDialog::SendClocks)->isChecked());
        dialog.ClockSource()->button(0)->click();
        QVERIFY(!dialog.Check(AdvancedDialog::WaitStart)->isChecked());
        dialog.FrameRate()->setCurrentIndex(1);
        // Each part is held to its own limit: 25 hours become 23, 70 minutes and seconds 59, and
        // 40 frames 24, the last frame at 25 frames a second.
        Type(dialog.StartTime(), "25:70:70.40");
        QCOMPARE(dialog.StartTime()->text(), QString("23:59:59.24"));
        dialog.Timer().SetValue(12);
        // Reset puts the timer back to 3 and ticks Chase, but leaves the start time as it was
        // typed.
        dialog.ResetButton()->click();
        QCOMPARE(dialog.Timer().Value(), 3);
        QVERIFY(dialog.Check(AdvancedDialog::Chase)->isChecked());
        QCOMPARE(dialog.StartTime()->text(), QString("23:59:59.24"));
    }

    // With a JACK server the JACK transport becomes the clock source; without one the dialog
    // says why and the clock source stays Internal.
    void AdvancedChoosesTheJackTransportOnlyWithAJackServer() {
        Started run;
        for (const bool jack : {true, false}) {
            // The last argument answers whether a JACK server is there, so both cases run without
            // one. The second pass reads the options that the first has stored.
            AdvancedDialog dialog(AdvancedFromSettings(ProgramOptions(), run.S()), 4, nullptr,
                                  [jack] { return jack; });
            // The dialog must be on screen: ClickButton() needs laid-out buttons, and isVisible()
            // is false for any child of a hidden window.
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Source 1 comes first because it ticks WaitStart; the JACK choice then has something
            // to untick, with a server or without.
            ClickButton(dialog.ClockSource()->button(1));
            QVERIFY(dialog.Check(AdvancedDialog::WaitStart)->isChecked());
            ClickButton(dialog.ClockSource()->button(AdvancedDialog::kJackSource));
            QVERIFY(!dialog.Check(AdvancedDialog::WaitStart)->isChecked());
            QCOMPARE(dialog.NoJackMessage()->isVisible(), !jack);
            // A refused JACK choice falls back to source 0, not to source 1 that was chosen just
            // before.
            QCOMPARE(dialog.ClockSource()->checkedId(), jack ? AdvancedDialog::kJackSource : 0);
            StoreAdvanced(ProgramOptions(), run.S(), dialog.Fields(), 4);
            QCOMPARE(int{ProgramOptions().syncMode}, jack ? AdvancedDialog::kJackSource : 0);
            // Another choice takes the message away.
            ClickButton(dialog.ClockSource()->button(2));
            QVERIFY(!dialog.NoJackMessage()->isVisible());
        }
    }

    void AdvancedOkHandsTheOptionsToTheEngineAndAChangedRateChangesTheSong() {
        Started run;
        // Cleared here, so that the mark found at the end can only come from the command.
        run.S().songChanged = false;
        const int before = run.program.transport->optionsApplied;
        WhenOpen([](QWidget& w) {
            auto& d = As<AdvancedDialog>(w);
            d.FrameRate()->setCurrentIndex(0);
            d.accept();
        });
        run.Frame().Command(CmdAdvanced);
        // One OK means one handover to the engine. The frame rate belongs to the song and not only
        // to the options, so the song counts as changed as well.
        QCOMPARE(run.program.transport->optionsApplied, before + 1);
        QCOMPARE(int{run.S().smpteStart[0]}, 0x00);
        QVERIFY(run.S().songChanged);
    }

    void PunchInOpensWithOkDisabledWhileInIsAfterOut() {
        Started run;
        // In lies after Out from the start, which the dialog has to notice on opening and not only
        // after an edit.
        run.S().fromTime = 480;
        run.S().toTime = 240;
        PunchInDialog dialog(run.S());
        QVERIFY(!dialog.OkButton()->isEnabled());
        QCOMPARE(dialog.Tracks()->count(), 2);
        // Equal times are allowed: OK is refused only while In is later than Out.
        dialog.OutTime()->setText(dialog.InTime()->text());
        QVERIFY(dialog.OkButton()->isEnabled());
        dialog.InTime()->setText("9:1:000");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // accept() is called directly, past the disabled button, so the dialog's own check has to
        // hold it back.
        dialog.accept();  // refused: the dialog stays open
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int{QDialog::Rejected});
    }

    void SysExImportProposesAThirtySecondAndRefusesNoInterval() {
        Started run;
        SysExImportDialog dialog(run.S(), ProposeSysExImport(run.S()));
        QVERIFY(dialog.OkButton()->isEnabled());
        // At 120 ticks to a beat a thirty-second note is an eighth of a beat: 120 / 8 = 15.
        QCOMPARE(dialog.Values().interval, uint32_t{15});
        dialog.Interval()->setText("0");
        QVERIFY(!dialog.OkButton()->isEnabled());
    }

    void RolPatchesKeepTheNumberTypedBeforeAnotherInstrumentIsChosen() {
        // Patches are kept from 0 and shown from the base given as the second argument: with base
        // 1, patch 0 reads as 1.
        RolInstrumentList instruments = {{"piano1", 0}, {"flute", 1}};
        RolPatchDialog dialog(instruments, 1);
        QCOMPARE(dialog.PatchNumber()->text(), QString("1"));
        dialog.PatchNumber()->setText("200");
        // Choosing another instrument stores the number typed for the one being left. 200 is
        // beyond the range and is held to 127, which the list shows as 128.
        dialog.Instruments()->setCurrentItem(dialog.Instruments()->topLevelItem(1));
        QCOMPARE(instruments[0].patch, 127);
        QCOMPARE(dialog.Instruments()->topLevelItem(0)->text(1), QString("128"));
        QCOMPARE(dialog.PatchNumber()->text(), QString("2"));
        dialog.PatchNumber()->setText("74");
        // No other instrument is chosen after this edit, so accept() itself must store the field:
        // 74 shown is 73 kept.
        dialog.accept();
        QCOMPARE(instruments[1].patch, 73);
    }

    void ImportRolThroughTheMenuRemembersThePatches() {
        Started run;
        // Two instruments over the song's eleven voices: the dialog lists both.
        cx::testing::RolFile song;
        song.voices[0].notes = {{60, 4}, {62, 4}};
        song.voices[1].instruments = {{0, "clarinet"}};
        song.voices[1].notes = {{67, 8}};
        const QString rol = QDir(run.program.Folder()).filePath("song.rol");
        QFile file(rol);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const std::vector<uint8_t> bytes = song.Build();
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        // Closed before the command, so that the buffered bytes are in the file when the import
        // reads it.
        file.close();
        run.S().songChanged = false;
        run.program.dialogs->openNames.push_back(rol.toStdString());
        QString first;
        WhenOpen([&first](QWidget& w) {
            auto& d = As<RolPatchDialog>(w);
            first = d.Instruments()->topLevelItem(0)->text(0);
            d.PatchNumber()->setText("74");
            d.accept();
        });
        run.Frame().Command(CmdImportRol);
        // The eleven voices account for eleven tracks, and one more comes with them.
        QCOMPARE(run.S().trackCount, 12);
        QCOMPARE(first, QString("piano1"));
        // The patch is remembered under the instrument's name and counted from 0, so 74 is stored
        // as 73. A missing entry would give -1.
        QCOMPARE(run.Frame().SettingsFile().ReadInt("ROLImport", first.toStdString(), -1), 73);
    }

    void ImportSysExThroughTheMenuPlacesTheMessagesAndKeepsTheInterval() {
        Started run;
        // The import is not offered while track 0 is current.
        Notify(run.Frame().CurrentSong(), SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        const QString path = QDir(run.program.Folder()).filePath("three.syx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Three messages, each from F0 to F7. The 00 between the first and the second belongs to
        // neither and must be skipped.
        file.write(QByteArray::fromHex("F0 41 01 F7 00 F0 42 F7 F0 43 02 03 F7"));
        file.close();
        const uint32_t before = run.S().tracks[1].noteCount;
        for (int pass = 0; pass < 2; ++pass) {
            run.program.dialogs->openNames.push_back(path.toStdString());
            QString shown;
            WhenOpen([&shown](QWidget& w) {
                auto& d = As<SysExImportDialog>(w);
                shown = d.Interval()->text();
                d.Interval()->setText("0:030");
                d.accept();
            });
            run.Frame().Command(CmdImportSysEx);
            // The first use proposes a thirty-second note; the next one what was confirmed.
            QCOMPARE(shown, pass == 0 ? QString("0:015") : QString("0:030"));
        }
        const Track& t = run.S().tracks[1];
        QCOMPARE(t.noteCount, before + 6);
        std::vector<uint32_t> times;
        for (uint32_t i = 0; i < t.noteCount; ++i)
            if (t.noteData()[i].status == 0xF0) times.push_back(t.noteData()[i].time);
        // Both passes begin at the same place with 30 ticks between messages, so the times 0, 30
        // and 60 appear twice. They come out in ascending order, which means the second import was
        // merged in and not added at the end.
        QCOMPARE(times, (std::vector<uint32_t>{0, 0, 30, 30, 60, 60}));
    }

    void TimebaseThroughTheMenuRescalesAndUndoRestores() {
        Started run;
        // Read before the command, because the rescaling changes it in place.
        const uint32_t end = run.S().tracks[1].endTime;
        WhenOpen([](QWidget& w) {
            auto& d = As<TimebaseDialog>(w);
            d.Timebases()->setCurrentIndex(TimebaseIndex(480));
            d.accept();
        });
        run.Frame().Command(CmdTimebase);
        QCOMPARE(run.S().ticksPerBeat, 480);
        // Going from 120 to 480 ticks a beat multiplies each time by 4, which keeps the music as
        // long as it was.
        QCOMPARE(run.S().tracks[1].endTime, end * 4);
        QVERIFY(Enabled(run.Frame(), CmdUndo));
        run.Frame().Command(CmdUndo);
        QCOMPARE(run.S().ticksPerBeat, 120);
        QCOMPARE(run.S().tracks[1].endTime, end);
    }

    void Pictures() {
        const QString folder = qEnvironmentVariable("CX_DIALOG_SHOTS");
        if (folder.isEmpty()) QSKIP("CX_DIALOG_SHOTS names no folder");
        QVERIFY(QDir().mkpath(folder));
        const bool dark = qEnvironmentVariableIntValue("CX_DIALOG_SHOTS_DARK") != 0;
        if (dark) {
            // Fusion draws from the palette it is given; platform styles may keep their own
            // colours and ignore a dark one.
            QApplication::setStyle(QStringLiteral("Fusion"));
            QApplication::setPalette(QPalette(QColor(0x404040), QColor(0x353535)));
        }
        Started run;
        run.S().tracks[1].name = "Bass line";
        RolInstrumentList rol = {{"piano1", 0}, {"flute", 73}, {"tuba", 58}};
        const Settings& o = ProgramOptions();
        std::array<Rgb, 4> colours;
        for (size_t i = 0; i < 4; ++i) colours[i] = ColourFromStored(o.noteClr[i]);
        // Declared after the song, the instrument list and the colours, so the dialogs are
        // destroyed before the data they were built on.
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.emplace_back(new PreferencesDialog(PreferencesFromSettings(o)));
        dialogs.emplace_back(new NoteColoursDialog(colours));
        dialogs.emplace_back(new SongKeyDialog(run.S()));
        dialogs.emplace_back(new TimebaseDialog(run.S().ticksPerBeat));
        dialogs.emplace_back(new WavePrepDialog(WavePrepFromSong(run.S(), o)));
        dialogs.emplace_back(new RecordFilterDialog(o));
        dialogs.emplace_back(new InputRemapDialog(InputRemapFromSettings(o)));
        dialogs.emplace_back(new MetronomeDialog(o, 2, {}));
        dialogs.emplace_back(new AdvancedDialog(AdvancedFromSettings(o, run.S()), 2));
        dialogs.emplace_back(new PunchInDialog(run.S()));
        dialogs.emplace_back(new RolPatchDialog(rol, 1));
        dialogs.emplace_back(new SysExImportDialog(run.S(), ProposeSysExImport(run.S())));
        for (const auto& dialog : dialogs) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            // An exposed window may not have finished painting; the short wait lets it settle
            // before the picture is taken.
            QTest::qWait(50);
            // The suffix keeps light and dark pictures apart when two runs share a folder. The
            // names come from the dialogs' object names, which must therefore differ.
            const QString name = dialog->objectName() + (dark ? "-dark" : "") + ".png";
            QVERIFY(dialog->grab().save(QDir(folder).filePath(name)));
            dialog->hide();
        }
    }
};

QTEST_MAIN(OptionDialogsTest)
#include "option_dialogs_test.moc"
