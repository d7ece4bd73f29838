// Patch names in the desktop program: the Track List's patch column and Select Patch's list
// from the channel's set, and the "MIDI Patch Names" dialog with its Cancel.
#include <QListWidget>
#include <QTest>
#include <string>
#include <vector>

#include "options/settings.h"
#include "patches/patch_set.h"
#include "song/song.h"
#include "ui/app/program_options.h"
#include "ui/frame/frame_window.h"
#include "ui/patches/patch_names_dialog.h"
#include "ui/tests/ui_test_support.h"
#include "ui/tracklist/track_columns.h"
#include "ui/tracklist/track_list_window.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

// Track 1 plays program 5 on channel 2 of port 2; track 2 program 25 in bank 0 on channel 10.
bool WriteSong(const std::string& path) {
    return testing::SaveSongMadeBy(path, [](Song& song) {
        // The low half of each status byte is the channel counted from 0, so 0xC1 and 0x91 are
        // channel 2 and 0xC9 and 0x99 channel 10.
        const std::vector<std::vector<Event>> tracks = {
            {Event{0, kTypeTempo, 0, 0, 0, 12000}},
            {Event{0, 0xC1, 5, 255, 0, 0}, Event{0, 0x91, 60, 100, 0, 120}},
            {Event{0, 0xC9, 25, 0, 0, 0}, Event{0, 0x99, 36, 100, 0, 60}},
        };
        for (size_t i = 0; i < tracks.size(); ++i) {
            const int t = static_cast<int>(i);
            // Room has to be reserved before the copy, which writes straight into the note
            // storage. A nonzero result gives the song up, and the caller's QVERIFY then stops the
            // test.
            if (ReserveNotes(song, t, static_cast<int64_t>(tracks[i].size())) != 0) return false;
            std::copy(tracks[i].begin(), tracks[i].end(), song.tracks[i].noteData());
            song.tracks[i].noteCount = static_cast<uint32_t>(tracks[i].size());
            // Ports count from 0: index 1 is the port shown as 2, the one whose set is taken away
            // later with Assign(1, 1, kNoPatchSet).
            song.tracks[i].port = i == 1 ? 1 : 0;
            MarkTrackChanged(song, t, true);
        }
        return true;
    });
}

}  // namespace

class PatchNamesTest : public QObject {
    Q_OBJECT

  private slots:
    void TheTrackListAndSelectPatchShowTheChannelsSet() {
        ProgramOptions().patchBse = 1;
        ChannelSets sets;
        // The sets are handed the address of the option, not its value; the test later changes
        // only patchBse and expects the next cell text to follow.
        sets.FollowPatchBase(&ProgramOptions().patchBse);
        // the rhythm kits on the drum channel
        sets.Assign(0, 9, FindPatchSet(BuiltInPatchSets(), "Roland Sound Canvas Rhythm Patches"));
        // The program gets a pointer to the sets, so they are declared first and destroyed after
        // it.
        TestProgram program("", &sets);
        const std::string path =
            QDir(program.Folder()).filePath(QStringLiteral("song.mid")).toStdString();
        QVERIFY(WriteSong(path));
        QVERIFY(program.Start(path));
        auto* list = qobject_cast<CXTrackList*>(program.Frame().Child(EditorWindow::TrackList));
        QVERIFY(list);
        Song& song = program.Frame().CurrentSong();
        const PatchNameSource& names = list->View().PatchNames();
        // Patch base 1 adds one to the stored program: 5 shows as 6, and 25 on the drum channel as
        // 26 with the rhythm set's name.
        QCOMPARE(CellText(song, 1, kColPatch, names), std::string("6:Electric Piano 2"));
        QCOMPARE(CellText(song, 2, kColPatch, names), std::string("26:TR808 Set"));
        ProgramOptions().patchBse = 0;
        QCOMPARE(CellText(song, 1, kColPatch, names), std::string("5:Electric Piano 2"));
        ProgramOptions().patchBse = 1;
        sets.Assign(1, 1, kNoPatchSet);
        // With no set assigned the number stands alone, without colon or name, but still follows
        // the base.
        QCOMPARE(CellText(song, 1, kColPatch, names), std::string("6"));

        std::vector<std::string> offered;
        // Stands in for the Select Patch dialog: it records the names offered and returns an empty
        // optional, so no patch is chosen.
        list->askPatch = [&](std::vector<PatchEntry> patches, uint8_t, uint8_t) {
            for (const PatchEntry& e : patches) offered.push_back(e.name);
            return std::optional<PatchChoice>();
        };
        const QRect cell = list->View().CellRect(2, kColPatch);
        QTest::mouseClick(list->View().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::keyClick(&list->View(), Qt::Key_Return);
        // Ten entries although program 25 has a name in this set: the list holds the named patches
        // only, and a row is not a program number.
        QCOMPARE(offered.size(), size_t{10});
        QCOMPARE(offered.front(), std::string("Standard Set"));
    }

    void TheDialogAssignsToEverySelectedRowAndCancelPutsThemBack() {
        ChannelSets sets;
        const std::vector<std::string> ports = {"Cantabrix GM Synth", "USB MIDI"};
        {
            CXPatchNamesDialog dialog(sets, ports);
            // Two ports of 16 channels give 32 rows. Row 17 is 16 + 1, the second channel of the
            // second port.
            QCOMPARE(dialog.Channels()->count(), 32);
            QCOMPARE(dialog.Channels()->item(17)->text(),
                     QStringLiteral("Chan 2, Port 2: USB MIDI"));
            QCOMPARE(dialog.SetList()->item(0)->text(), QStringLiteral("1-128"));
            // Rows 3 and 20 lie on different ports: port 0 channel 3, and 20 - 16 = channel 4 of
            // port 1.
            dialog.Channels()->item(3)->setSelected(true);
            dialog.Channels()->item(20)->setSelected(true);
            QCOMPARE(dialog.SetList()->currentRow(), -1);  // several rows: no choice shown
            // Row 0, "1-128", means no set. The choice reaches the sets at once, before the dialog
            // is closed, so reject has to restore both channels.
            dialog.SetList()->setCurrentRow(0);
            QCOMPARE(sets.Assigned(0, 3), kNoPatchSet);
            QCOMPARE(sets.Assigned(1, 4), kNoPatchSet);
            dialog.reject();
        }
        QCOMPARE(sets.Assigned(0, 3), 0);
        QCOMPARE(sets.Assigned(1, 4), 0);
        {
            CXPatchNamesDialog dialog(sets, ports);
            dialog.Channels()->item(9)->setSelected(true);
            // Set rows are one ahead of set indexes because of the "1-128" row: set 0 shows as row
            // 1, and choosing row 2 assigns set 1.
            QCOMPARE(dialog.SetList()->currentRow(), 1);
            dialog.SetList()->setCurrentRow(2);
            dialog.accept();
        }
        QCOMPARE(sets.Assigned(0, 9), 1);
    }
};

QTEST_MAIN(PatchNamesTest)
#include "patch_names_test.moc"
