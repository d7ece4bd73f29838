// The Track List: its column texts, the in-place edits of names and channels with their undo,
// Esc, mute, solo and punch-in (and what the toolbar is told while playing), the track
// commands of the Edit menu, Select Patch, and the row selection the other windows read.
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/clipboard.h"
#include "song/song.h"
#include "song/testing/song_text_cases.h"
#include "song/undo.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/shared_fonts.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/tests/ui_test_support.h"
#include "ui/tracklist/track_columns.h"
#include "ui/tracklist/track_edits.h"
#include "ui/tracklist/track_list_window.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

using Row = std::vector<std::string>;

// Builds a note-on event: the high four bits of the status byte are 9 and the low four are the
// channel, counted from 0, so channel 9 gives 0x99. The velocity is fixed at 100. The channel must
// stay within 0 to 15, or it would spill into the status bits.
Event Note(uint32_t time, uint8_t channel, uint8_t key, uint32_t length) {
    return Event{time, static_cast<uint8_t>(0x90 | channel), key, 100, 0, length};
}

struct FixtureTrack {
    const char* name;
    const char* instrument;
    // Counted from 0, while the Port column shows it counted from 1: a 1 here appears as "2".
    uint8_t port;
    std::vector<Event> events;
};

// Track 0 the tempo; 1 a piano on channel 2 with program 5 on port 2; 2 notes on two channels;
// 3 drums on channel 10 without a program change.
const std::vector<FixtureTrack>& Fixture() {
    // The last event end sets the Time column. Piano ends at 480 + 120 = 600 ticks and Mixed at
    // 960 + 480 = 1440, which at 120 ticks a beat are 5 and 12 beats. Many expected values in the
    // tests come from these numbers, so a change here must be carried through to them.
    static const std::vector<FixtureTrack> tracks = {
        {"Tempo", "", 0, {Event{0, kTypeTempo, 0, 0, 0, 12000}}},
        {"Piano",
         "Grand",
         1,
         {Event{0, 0xC1, 5, 255, 0, 0}, Note(0, 1, 60, 120), Note(480, 1, 62, 120)}},
        {"Mixed", "", 0, {Note(0, 0, 48, 480), Note(960, 2, 50, 480)}},
        {"Drums", "Kit", 0, {Note(0, 9, 36, 60)}},
    };
    return tracks;
}

bool WriteFixture(const std::string& path) {
    return testing::SaveSongMadeBy(path, [](Song& song) {
        for (size_t i = 0; i < Fixture().size(); ++i) {
            const FixtureTrack& f = Fixture()[i];
            const int t = static_cast<int>(i);
            // Room for the events has to exist before they are copied through noteData(). A
            // nonzero result ends the callback with false, and the song is not filled any further.
            if (ReserveNotes(song, t, static_cast<int64_t>(f.events.size())) != 0) return false;
            Track& track = song.tracks[i];
            std::copy(f.events.begin(), f.events.end(), track.noteData());
            // The copy only writes the events themselves, so the count has to be set by hand for
            // the track to own them.
            track.noteCount = static_cast<uint32_t>(f.events.size());
            track.name = f.name;
            track.instrument = f.instrument;
            track.port = f.port;
            // Comes last, once the events, count, names and port of the track are all in place.
            MarkTrackChanged(song, t, true);
        }
        return true;
    });
}

// A program started on the fixture song, with the Track List at hand.
struct Bench {
    // The steps depend on each other: the file is written first, then the program starts on it,
    // then the Track List is looked up among the frame's windows. The && skips the start when
    // writing fails. A failure is only recorded in ok, because a QVERIFY here would leave just the
    // constructor; each test therefore checks ok before it touches list or the song.
    Bench() {
        path = QDir(program.Folder()).filePath(QStringLiteral("fixture.mid")).toStdString();
        ok = WriteFixture(path) && program.Start(path);
        if (!ok) return;
        list = qobject_cast<CXTrackList*>(Frame().Child(EditorWindow::TrackList));
        ok = list != nullptr;
    }
    CXFrame& Frame() { return program.Frame(); }
    Song& S() { return Frame().CurrentSong(); }
    TrackListView& View() { return list->View(); }

    // Takes the texts from CellText and not from the painted view. Both the song and the patch
    // names are read again on every call, so a test can compare rows before and after an edit. The
    // index just after the last track gives the empty slot.
    Row Cells(int track) {
        Row row;
        for (int c = 0; c < kColumnCount; ++c)
            row.push_back(CellText(S(), track, c, View().PatchNames()));
        return row;
    }
    // Sends a real mouse click to the middle of the cell, so the row selection and the current
    // column both follow as they do for a user. Control adds a row to the selection and Shift
    // extends it.
    void Click(int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QRect cell = View().CellRect(row, column);
        QTest::mouseClick(View().viewport(), Qt::LeftButton, mods, cell.center());
    }
    // Types into the current column's cell of the caret row and ends with `end`.
    void Type(const QString& text, Qt::Key end) {
        // The first character goes to the view, which opens the edit box in response. The box can
        // therefore be fetched only after this key, and the remaining characters go to it. The
        // text must not be empty and must consist of Latin-1 characters.
        QTest::keyClick(&View(), text[0].toLatin1());
        QLineEdit* box = View().EditBox();
        for (qsizetype i = 1; i < text.size(); ++i) QTest::keyClick(box, text[i].toLatin1());
        QTest::keyClick(box, end);
    }
    // Lists the channel, counted from 0, of each channel event in stored order. Program changes
    // count as well as notes, so Piano yields three entries, and the tempo event yields none.
    std::vector<uint8_t> Channels(int track) {
        std::vector<uint8_t> channels;
        const Event* e = LockNotes(S(), track, false);
        for (uint32_t i = 0; i < S().tracks[track].noteCount; ++i)
            if (e[i].IsChannelType()) channels.push_back(e[i].Channel());
        return channels;
    }

    TestProgram program;
    std::string path;
    // Not owned: it points at a child window of the frame, so it is usable only while program
    // lives.
    CXTrackList* list = nullptr;
    bool ok = false;
};

}  // namespace

// Each test builds its own Bench, and with it a freshly written fixture song, so edits to the song
// do not carry over from one test to the next.
class TrackListTest : public QObject {
    Q_OBJECT

  private slots:
    void ColumnTextsOfASmallSong() {
        Bench b;
        QVERIFY(b.ok);
        b.S().tracks[2].muted = 1;
        b.S().tracks[3].punch = 1;
        // Channel, port and patch are stored from 0 and shown from 1: Piano's channel 1, port 1
        // and program 5 read "2", "2" and "6". Mixed uses channels 0 and 2, which gives "Mult".
        // Time is in measures of four beats, rounded up: Piano's 5 beats make 2 and Mixed's 12
        // make 3.
        const std::vector<Row> expected = {
            {"0", "Tempo", "", "none", "1", "none", kCheckMarkText, "0", "1"},
            {"1", "Piano", "Grand", "2", "2", "6", kCheckMarkText, "2", "3"},
            {"2", "Mixed", "", "Mult", "1", "Mult", "m", "3", "2"},
            {"3", "Drums", "Kit", "10", "1", "none", "p", "1", "1"},
            {"4", "", "", "none", "1", "none", kCheckMarkText, "0", "0"},  // the empty slot
        };
        // Four tracks and the empty slot below them.
        QCOMPARE(b.View().Selection().Rows(), 5);
        for (int track = 0; track < 5; ++track) QCOMPARE(b.Cells(track), expected[track]);

        // Without measures the Time column counts beats, rounded up: 600 ticks are 5 beats.
        ProgramOptions().timeFmt = 0;
        QCOMPARE(b.Cells(1)[kColTime], std::string("5"));
        QCOMPARE(b.Cells(2)[kColTime], std::string("12"));
        // With a base of 0 the stored program number is shown as it is, so Piano's patch reads "5"
        // and no longer "6".
        ProgramOptions().patchBse = 0;
        QCOMPARE(b.Cells(1)[kColPatch], std::string("5"));
    }

    void ATypedChannelGoesToBothSelectedTracksInOneUndo() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(1, kColChannel);
        b.Click(3, kColChannel, Qt::ControlModifier);
        QCOMPARE(b.list->SelectedCount(true), 2);
        b.Type(QStringLiteral("5"), Qt::Key_Return);

        // The typed 5 is stored as 4. Piano has three entries because its program change moves to
        // the new channel together with its two notes.
        QCOMPARE(b.Channels(1), (std::vector<uint8_t>{4, 4, 4}));
        QCOMPARE(b.Channels(3), (std::vector<uint8_t>{4}));
        QCOMPARE(b.Cells(1)[kColChannel], std::string("5"));
        QCOMPARE(b.Cells(3)[kColChannel], std::string("5"));
        QCOMPARE(b.Channels(2), (std::vector<uint8_t>{0, 2}));  // not selected

        // A single Undo must restore both tracks, since the edit was typed once for the whole
        // selection.
        b.Frame().Command(CmdUndo);
        QCOMPARE(b.Channels(1), (std::vector<uint8_t>{1, 1, 1}));
        QCOMPARE(b.Channels(3), (std::vector<uint8_t>{9}));
        QCOMPARE(b.Cells(3)[kColChannel], std::string("10"));
    }

    // The second column is the stored channel, counted from 0. A typed 40 is limited to 16 and
    // stored as 15; a typed 0 is raised to 1 and stored as 0. Text that is not a number ends at
    // the first channel too.
    void TypedChannelsAreClampedToOneToSixteen_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("channel");
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("40") << QStringLiteral("40") << 15;
        QTest::newRow("16") << QStringLiteral("16") << 15;
        QTest::newRow("letters") << QStringLiteral("x") << 0;
    }
    void TypedChannelsAreClampedToOneToSixteen() {
        QFETCH(QString, typed);
        QFETCH(int, channel);
        Bench b;
        QVERIFY(b.ok);
        b.Click(3, kColChannel);
        b.Type(typed, Qt::Key_Tab);
        QCOMPARE(b.Channels(3), (std::vector<uint8_t>{static_cast<uint8_t>(channel)}));
        QCOMPARE(b.View().CurrentColumn(), int{kColPort});  // Tab went on to the next column
    }

    // The engine has three ports here: a higher one becomes the last, one below 1 the first.
    void TypedPortsAreClampedToThePortsTheEngineHas_data() {
        // The expected port is the stored one, counted from 0. With three ports, 16 is limited to
        // 3 and stored as 2, while -5 is raised to 1 and stored as 0.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("port");
        QTest::newRow("2") << QStringLiteral("2") << 1;
        QTest::newRow("3") << QStringLiteral("3") << 2;
        QTest::newRow("4") << QStringLiteral("4") << 2;
        QTest::newRow("16") << QStringLiteral("16") << 2;
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("-5") << QStringLiteral("-5") << 0;
    }
    void TypedPortsAreClampedToThePortsTheEngineHas() {
        QFETCH(QString, typed);
        QFETCH(int, port);
        Bench b;
        QVERIFY(b.ok);
        // Set after the program has started, so the limit has to be taken from the engine when the
        // edit is made, not remembered from startup.
        b.program.engine->outputPorts = 3;
        b.Click(1, kColPort);
        b.Type(typed, Qt::Key_Return);
        QCOMPARE(int{b.S().tracks[1].port}, port);
        QCOMPARE(b.Cells(1)[kColPort], std::to_string(port + 1));
    }

    // On a dark desktop the separators are drawn in the text colour, not in black on black.
    void TheGridFollowsThePalette() {
        Bench b;
        QVERIFY(b.ok);
        QPalette dark = b.View().palette();
        dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
        dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
        b.View().setPalette(dark);
        const QImage rows = b.View().viewport()->grab().toImage();
        // Half a character to the right of the Name column's end, which is where the separator
        // line is expected.
        const int x = b.View().ColumnX(kColName) + b.View().ColumnWidth(kColName) + CharWidth() / 2;
        // The middle of row 3, counted from the top of the viewport: with rows 20 pixels high, 3 *
        // 20 + 10 = 70.
        const int y = 3 * b.View().RowHeight() + b.View().RowHeight() / 2;  // row 3, not selected
        QCOMPARE(rows.pixelColor(x, y), QColor(0xe8, 0xe8, 0xe8));
        // Two pixels to the left the background must show, which proves that the first probe hit a
        // thin line and not a filled area.
        QCOMPARE(rows.pixelColor(x - 2, y), QColor(0x23, 0x23, 0x23));
    }

    void EscKeepsTheOldValueAndUpCommitsAndMovesUp() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(3, kColName);
        // Esc must leave no trace: the name stays, the edit box closes and no undo step is made.
        b.Type(QStringLiteral("Bass"), Qt::Key_Escape);
        QCOMPARE(b.S().tracks[3].name, std::string("Drums"));
        QVERIFY(!b.View().Editing());
        QVERIFY(!UndoAvailable(b.S()));

        // The caret is still on the Name cell of row 3, so typing opens the box again. Up stores
        // the name and then moves the caret and the current track to row 2.
        b.Type(QStringLiteral("Bass"), Qt::Key_Up);
        QCOMPARE(b.S().tracks[3].name, std::string("Bass"));
        QCOMPARE(b.View().CaretRow(), 2);
        QCOMPARE(b.S().currentTrack, 2);
        // Undo has to restore track 3 although track 2 is the current one by now.
        b.Frame().Command(CmdUndo);
        QCOMPARE(b.S().tracks[3].name, std::string("Drums"));
    }

    // A name shows through the one conversion in the cell and in the edit box, and an edit
    // stores it in the encoding it was shown in where it fits.
    void NamesShowAndAreStoredThroughTheSongTextConversion() {
        Bench b;
        QVERIFY(b.ok);
        for (const cx::text_cases::SongTextCase& c : cx::text_cases::kSongTextCases) {
            ProgramOptions().textEncoding = static_cast<uint16_t>(c.setting);
            // Writes the raw bytes straight into the song, without an edit or an undo step, so
            // that only the display conversion is tested first.
            b.S().tracks[3].name = c.bytes;
            QCOMPARE(b.View().ShownCellText(3, kColName), QString::fromUtf8(c.shown));
            b.Click(3, kColName);
            QVERIFY2(b.View().EditCell(kEditEnter), c.name);
            QLineEdit* box = b.View().EditBox();
            QCOMPARE(box->text(), QString::fromUtf8(c.shown));
            box->setText(QString::fromUtf8(c.typed));
            // setText() clears the modified flag of a QLineEdit. It is set again by hand so that
            // the text counts as typed by the user when Return ends the edit.
            box->setModified(true);
            QTest::keyClick(box, Qt::Key_Return);
            // Compares the stored bytes and not the shown text; on a failure the name of the case
            // is printed.
            QVERIFY2(b.S().tracks[3].name == c.edited, c.name);
        }
        ProgramOptions().textEncoding = 0;
    }

    void ANameTypedIntoTheEmptySlotMakesANewTrack() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(4, kColName);
        b.Type(QStringLiteral("Strings"), Qt::Key_Return);
        // The slot at row 4 becomes track 4, and a new empty slot appears below it, so the list
        // grows from five rows to six.
        QCOMPARE(b.S().trackCount, 5);
        QCOMPARE(b.S().tracks[4].name, std::string("Strings"));
        QCOMPARE(b.View().Selection().Rows(), 6);
    }

    void SoloMutesTheOthersAndSoloAgainUnmutesAll() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(3, kColMark);
        QTest::keyClick(&b.View(), 's');
        // The tempo track is muted like the others; only the soloed track 3 stays at 0.
        for (int t = 0; t < 4; ++t) QCOMPARE(b.S().tracks[t].muted, uint16_t(t == 3 ? 0 : 1));
        QTest::keyClick(&b.View(), 's');
        for (int t = 0; t < 4; ++t) QCOMPARE(b.S().tracks[t].muted, uint16_t(0));
    }

    // While the song plays, every change of a mute goes to the toolbar at once, which has the
    // engine mute the track; while it does not, the toolbar is left alone.
    void MuteAndSoloTellTheToolbarWhilePlaying() {
        Bench b;
        QVERIFY(b.ok);
        std::vector<std::pair<int, intptr_t>> told;
        // Puts recorders in place of the handlers of both toolbar commands. The command is
        // captured by value because the loop variable changes, while the list is shared by
        // reference and keeps the order of the calls.
        for (const int command : {int{CmdMuteTrack}, int{CmdMuteAll}})
            b.Frame().Router().Provide(command,
                                       [&, command](intptr_t l) { told.emplace_back(command, l); });
        b.Click(1, kColMark);
        b.Click(2, kColMark, Qt::ShiftModifier);
        QTest::keyClick(&b.View(), 'm');
        QCOMPARE(b.S().tracks[1].muted, uint16_t(1));
        QCOMPARE(b.S().tracks[2].muted, uint16_t(1));
        // Two tracks were just muted, but the song is not playing, so nothing may have been sent.
        QVERIFY(told.empty());

        b.Frame().SetSongPlaying(true);
        QTest::mouseDClick(b.View().viewport(), Qt::LeftButton, Qt::NoModifier,
                           b.View().CellRect(2, kColMark).center());
        // The double click selected row 2 alone and unmuted it.
        QCOMPARE(b.S().tracks[2].muted, uint16_t(0));
        QCOMPARE(b.S().tracks[1].muted, uint16_t(1));
        QTest::keyClick(&b.View(), 'o');  // solo track 2
        // The double click sends the track number shifted up by 16 bits, 2 << 16 = 131072, with
        // the low bits 0. Solo changes several tracks but sends one CmdMuteAll, not one message
        // per track.
        const std::vector<std::pair<int, intptr_t>> expected = {
            {int{CmdMuteTrack}, intptr_t{2} << 16}, {int{CmdMuteAll}, 0}};
        QCOMPARE(told, expected);
        QCOMPARE(b.S().tracks[0].muted, uint16_t(1));
        b.Frame().SetSongPlaying(false);
    }

    void PunchTogglesAndEditsWaitWhilePlaying() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(1, kColMark);
        QTest::keyClick(&b.View(), 'p');
        QCOMPARE(b.Cells(1)[kColMark], std::string("p"));
        b.Frame().SetSongPlaying(true);
        b.View().SetCurrentColumn(kColName);
        // While the song plays, EditCell refuses and returns false; the same call succeeds as soon
        // as playing stops.
        QVERIFY(!b.View().EditCell(kEditEnter));
        b.Frame().SetSongPlaying(false);
        QVERIFY(b.View().EditCell(kEditEnter));
        b.View().CloseEditBox(false);
    }

    void PasteGoesBeforeTheCurrentTrackOrAfterTheLast() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(1, kColName);
        b.Click(2, kColName, Qt::ShiftModifier);
        b.Frame().Command(CmdCopy);
        b.Click(3, kColName);
        b.Frame().Command(CmdPaste);
        std::vector<std::string> names;
        for (int t = 0; t < b.S().trackCount; ++t) names.push_back(b.S().tracks[t].name);
        // The copied pair lands in front of Drums, the current track at the time of the paste, and
        // keeps its order.
        QCOMPARE(names,
                 (std::vector<std::string>{"Tempo", "Piano", "Mixed", "Piano", "Mixed", "Drums"}));
        QCOMPARE(b.View().Selection().Rows(), 7);
        // The caret stays on row 3, which now holds the first pasted track.
        QCOMPARE(b.View().CaretRow(), 3);
        QVERIFY(!UndoAvailable(b.S()));

        // Six tracks put the empty slot at row 6. The clipboard still holds the pair, so a second
        // paste appends it as tracks 6 and 7.
        b.Click(6, kColName);  // the empty slot
        b.Frame().Command(CmdPaste);
        QCOMPARE(b.S().trackCount, 8);
        QCOMPARE(b.S().tracks[6].name, std::string("Piano"));
        QCOMPARE(b.S().tracks[7].name, std::string("Mixed"));
    }

    void NewTrackGoesAtTheCaretRowButNeverBeforeTrackZero() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(0, kColName);
        b.Frame().Command(CmdNewTrack);
        // With the caret on track 0 the command adds nothing, so the first track keeps its place.
        QCOMPARE(b.S().trackCount, 4);
        b.Click(2, kColName);
        b.Frame().Command(CmdNewTrack);
        QCOMPARE(b.S().trackCount, 5);
        // The new track takes row 2 without a name and pushes Mixed down to row 3.
        QVERIFY(b.S().tracks[2].name.empty());
        QCOMPARE(b.S().tracks[3].name, std::string("Mixed"));
        QCOMPARE(b.View().Selection().Rows(), 6);
        // While a MIDI operation runs the track commands do nothing.
        b.Frame().SetMidiBusy(true);
        b.Frame().Command(CmdDelete);
        QCOMPARE(b.S().trackCount, 5);
        b.Frame().SetMidiBusy(false);
        // The caret is still on the unnamed track, so that one is deleted and Mixed moves back up
        // to row 2.
        b.Frame().Command(CmdDelete);
        QCOMPARE(b.S().trackCount, 4);
        QCOMPARE(b.S().tracks[2].name, std::string("Mixed"));
    }

    void ClearTrackResetsNameAndEventsAndUndoBringsThemBack() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(1, kColName);
        b.Frame().Command(CmdClear);
        // The track keeps its row, but its instrument, port, channel and patch fall back to those
        // of an empty track as well.
        QCOMPARE(b.Cells(1), (Row{"1", "", "", "none", "1", "none", kCheckMarkText, "0", "0"}));
        b.Frame().Command(CmdUndo);
        QCOMPARE(b.Cells(1)[kColName], std::string("Piano"));
        QCOMPARE(b.Cells(1)[kColEvents], std::string("3"));
    }

    void TheRowSelectionIsTheTracksSelection() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(1, kColName);
        QCOMPARE(b.S().currentTrack, 1);
        b.Click(3, kColName, Qt::ShiftModifier);
        // Runs one past the last track: the empty slot at index 4 has a selected flag too, and it
        // must stay 0.
        for (int t = 0; t < 5; ++t) QCOMPARE(b.S().tracks[t].selected, uint16_t(t >= 1 && t <= 3));
        QCOMPARE(b.list->NextSelected(1), 2);
        // The search begins after the given row. Row 3 is itself selected, yet nothing follows it,
        // so the result is -1.
        QCOMPARE(b.list->NextSelected(3), -1);
        // Another window makes a track current: its row alone is selected.
        Notify(b.Frame().CurrentSong(), SongChange::ForTrack(ChangeKind::CurrentTrack, 2));
        for (int t = 0; t < 5; ++t) QCOMPARE(b.S().tracks[t].selected, uint16_t(t == 2));
        // Keys: Down moves the caret and the current track with it.
        QTest::keyClick(&b.View(), Qt::Key_Down);
        QCOMPARE(b.S().currentTrack, 3);
        QTest::keyClick(&b.View(), Qt::Key_Up, Qt::ShiftModifier);
        // Shift+Up extends the selection from row 3 to row 2, but the current track stays at 3,
        // unlike with the plain Down key.
        QCOMPARE(b.list->SelectedCount(false), 2);
        QCOMPARE(b.S().currentTrack, 3);
    }

    void SelectPatchAssignsOneProgramChangePerTrack() {
        Bench b;
        QVERIFY(b.ok);
        std::vector<std::string> asked;
        // Takes the place of the patch question: it records the program and bank offered as the
        // starting choice and always answers with program 20 in bank 3.
        b.list->askPatch = [&](std::vector<PatchEntry>, uint8_t program, uint8_t bank) {
            asked.push_back(std::to_string(program) + "/" + std::to_string(bank));
            return std::optional<PatchChoice>(PatchChoice{20, 3});
        };
        // A track on two channels cannot take a patch.
        b.Click(2, kColPatch);
        QTest::keyClick(&b.View(), Qt::Key_Return);
        QCOMPARE(b.program.boxes,
                 (std::vector<std::string>{
                     "This track has data on more than one MIDI channel.  A patch "
                     "cannot be assigned unless the track only uses one channel."}));
        // The refusal has to come before the question, so the patch was not asked for.
        QVERIFY(asked.empty());

        b.Click(1, kColPatch);
        b.Click(3, kColPatch, Qt::ControlModifier);
        QTest::keyClick(&b.View(), Qt::Key_Return);
        // One question serves both selected tracks. It starts from Piano's program change, program
        // 5 with 255 as its second data byte; Drums has none to offer.
        QCOMPARE(asked, (std::vector<std::string>{"5/255"}));
        // Counts the program changes in both tracks. Piano's existing one must be replaced, not
        // joined by a second, and Drums must gain one. Both stand at time 0 and keep the channel
        // of their track, 1 and 9.
        for (const int t : {1, 3}) {
            const Event* e = LockNotes(b.S(), t, false);
            int programs = 0;
            for (uint32_t i = 0; i < b.S().tracks[t].noteCount; ++i) {
                if (e[i].Type() != kTypeProgram) continue;
                ++programs;
                QCOMPARE(e[i].time, 0u);
                QCOMPARE(e[i].data1, uint8_t(20));
                QCOMPARE(e[i].data2, uint8_t(3));
                QCOMPARE(e[i].Channel(), uint8_t(t == 1 ? 1 : 9));
            }
            QCOMPARE(programs, 1);
        }
        QCOMPARE(b.Cells(3)[kColPatch], std::string("21"));
        // One Undo takes the patch back from both tracks.
        b.Frame().Command(CmdUndo);
        QCOMPARE(b.Cells(1)[kColPatch], std::string("6"));
        QCOMPARE(b.Cells(3)[kColPatch], std::string("none"));
    }
};

// Supplies main() and runs the private slots as tests; a slot ending in _data only fills the table
// for the test of the same name, which then runs once per row. The generated moc file has to be
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TrackListTest)
#include "track_list_test.moc"
