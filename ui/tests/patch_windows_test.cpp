// The librarian's dialogs and the Audition Patches window in the program on the real engine
// (its loopback devices, the real clock): a dump pasted, filtered, copied and sent message by
// message while the dialog keeps serving the user, a dump received from the input, the
// requests edited and stored, and auditioned patches and the test chord on the chosen port.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "config/profile_file.h"
#include "config/settings_file.h"
#include "data/fixtures/fixture_files.h"
#include "options/settings.h"
#include "patches/soundfont_set.h"
#include "patches/sysex_buffer.h"
#include "transport/engine_binding.h"
#include "transport/testing/engine_test_exports.h"
#include "transport/transport.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/command_router.h"
#include "ui/frame/desktop_engine.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/patches/audition_window.h"
#include "ui/patches/desktop_patches.h"
#include "ui/patches/sysex_customize_dialog.h"
#include "ui/patches/sysex_dialog.h"
#include "ui/toolbar/toolbar_window.h"

using namespace cx;
using namespace cx::ui;

namespace {

// Runs during static initialization, before QTEST_MAIN's main, so the variables are in place
// before a test starts the engine. The last argument of setenv decides about a value already
// there: loopback is forced on, while an audio driver or JACK setting from the caller's
// environment is kept.
const bool kLoopbackOn = [] {
    setenv("CX_TONEBUS_LOOPBACK", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("JACK_DEFAULT_SERVER", "cantabrix-no-server", 0);
    setenv("JACK_NO_START_SERVER", "1", 0);
    return true;
}();

// Adds the characters as signed values and wraps at 16 bits: "AB" gives 65 + 66 = 131, and a byte
// of 0xE9 would take 23 away. The constructor writes these sums into the configuration to pick the
// loopback devices by name.
uint16_t Checksum(const char* name) {
    uint16_t sum = 0;
    for (const char* c = name; *c; ++c)
        sum = static_cast<uint16_t>(sum + static_cast<signed char>(*c));
    return sum;
}

// A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<uint8_t> ReadDump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program with the loopback input and both loopback outputs, and the patch names.
class PatchProgram {
  public:
    // The order matters: the ini file is written and closed before ProfileFile gets its path, and
    // the engine and the patches install themselves into the parts before Program takes those by
    // move.
    PatchProgram() {
        // Settings and their dirty flag are global to the process, so each program starts from
        // defaults whatever an earlier test left.
        ProgramOptions() = Settings{};
        SettingsDirty() = false;
        const std::string path = QDir(folder_.path()).filePath("cxseq.ini").toStdString();
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        // The input's checksum comes first, then those of the two outputs; the tests tell the
        // outputs apart by index 0 and 1.
        const std::string config = "D" + std::to_string(Checksum("Tonebus Loopback In")) + "," +
                                   std::to_string(Checksum("Tonebus Loopback A")) + "," +
                                   std::to_string(Checksum("Tonebus Loopback B"));
        file.write(("[TONEBUS]\nConfig=" + config + "\n").c_str());
        file.close();
        settings = std::make_unique<ProfileFile>(path);
        Program::Parts parts;
        // Only a raw pointer goes into the parts, so this object must outlive the program; the
        // destructor sees to that by resetting the program first.
        parts.settings = settings.get();
        engine = &DesktopEngine::Install(parts, CX_TONEBUS_PATH);
        // Engine messages and the program's message boxes collect in the same list, so an empty
        // boxes means that neither side complained.
        engine->onEngineMessage = [this](const std::string&, const std::string& text) {
            boxes.push_back(text);
        };
        patches = std::make_unique<DesktopPatches>(*engine, ProgramOptions());
        patches->Install(parts);
        program = std::make_unique<Program>(std::move(parts));
        // Answering Ok at once keeps a box from waiting for a user who is not there.
        program->Host().SetBoxHandler([this](BoxKind, const std::string& text) {
            boxes.push_back(text);
            return BoxAnswer::Ok;
        });
    }
    ~PatchProgram() {
        // A test may have closed the frame itself; it must not be destroyed a second time.
        if (program->Frame() && !program->Frame()->IsDestroyed()) program->Frame()->Destroy();
        // The program goes before the patches and settings it was built with, which are members
        // and live until this body ends.
        program.reset();
        ProgramOptions() = Settings{};
        SettingsDirty() = false;
    }

    // Has to succeed before Sent, SentLong or any of the loopback functions is used: their
    // pointers are null until the engine is bound here.
    bool Start() {
        StartupOptions options;
        options.showLogo = false;
        if (!program->Start(options) || !engine->Binding()) return false;
        const EngineBinding& binding = *engine->Binding();
        EngineTestExports test;
        if (!test.Bind(binding)) return false;
        read = test.LoopbackRead;
        longData = test.LoopbackLongData;
        feedLong = test.LoopbackFeedLong;
        clear = test.LoopbackClear;
        // Drops what starting up may have sent, so the tests count only their own messages.
        clear();
        return true;
    }
    CXFrame& Frame() { return *program->Frame(); }

    // The short messages an output received.
    std::vector<uint32_t> Sent(int16_t output) {
        // Reads at most 4096 messages, then shrinks to the number returned. The filter leaves out
        // entries with a length, which are long messages, and those with a status of 0xF0 or
        // above, so channel messages remain.
        std::vector<TbSentMessage> all(4096);
        all.resize(read(output, all.data(), all.size()));
        std::vector<uint32_t> out;
        for (const TbSentMessage& m : all)
            if (m.length == 0 && (m.message & 0xFF) < 0xF0) out.push_back(m.message);
        return out;
    }
    // Every system-exclusive message an output received, one after the other.
    std::vector<uint8_t> SentLong(int16_t output) {
        std::vector<uint8_t> all, one(1 << 16);
        // Asks for message 0, 1, 2 and so on until a length of 0 marks the end. Since the messages
        // are joined, a test sees their bytes and order but not where one call ended.
        for (size_t i = 0;; ++i) {
            const size_t n = longData(output, i, one.data(), one.size());
            if (n == 0) return all;
            all.insert(all.end(), one.begin(), one.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }

    std::vector<std::string> boxes;
    // Not owned: it refers to the engine that Install returned.
    DesktopEngine* engine = nullptr;
    std::unique_ptr<ProfileFile> settings;
    std::unique_ptr<DesktopPatches> patches;
    std::unique_ptr<Program> program;
    // These four are looked up in the engine by Start.
    size_t (*read)(int16_t, TbSentMessage*, size_t) = nullptr;
    size_t (*longData)(int16_t, size_t, uint8_t*, size_t) = nullptr;
    void (*feedLong)(const uint8_t*, size_t) = nullptr;
    void (*clear)() = nullptr;

  private:
    QTemporaryDir folder_;
};

// Packs a short message with the status in the lowest byte: Msg(0xB9, 0, 3) is 0x0300B9.
constexpr uint32_t Msg(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0) {
    return status | data1 << 8 | data2 << 16;
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Selecting the old text first makes the first key replace it. The keys arrive one by one, so a
// field that acts on every change acts once for each character; an empty text would leave the
// field as it was.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace

class PatchWindowsTest : public QObject {
    Q_OBJECT

  private slots:
    void TheLibrarianSendsItsBufferWhileTheUserInterfaceRuns() {
        PatchProgram p;
        QVERIFY(p.Start());
        // The pause between messages keeps the transfer running while the checks up to the first
        // SentLong look at the dialog in its sending state.
        ProgramOptions().sxDelay = 30;
        // Counted from 0, so the dump must arrive at output 1 and leave output 0 empty.
        ProgramOptions().sysXPort = 1;
        QVERIFY(p.Frame().Router().Available(CmdSysExLibrarian));
        QVERIFY(p.Frame().Router().Available(CmdSysExCustomize));
        p.Frame().Command(CmdSysExLibrarian);
        CXSysexDialog* d = p.patches->Librarian();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("MIDI System Exclusive"));
        QCOMPARE(d->Status(), QStringLiteral("0 bytes used"));
        QCOMPARE(d->Requests()->count(), 23);
        QCOMPARE(d->Requests()->currentText(), QStringLiteral("<Front Panel>"));

        // A realtime F8 in front of and inside the message, and a note message after it, give the
        // filter something to remove.
        QApplication::clipboard()->setText(QStringLiteral("F8 F0 41 F8 10 F7 90 40 7F"));
        Click(d->Button(kSxPaste));
        QCOMPARE(d->Status(), QStringLiteral("9 bytes in buffer"));
        Click(d->Button(kSxFilter));
        // Both F8 bytes go, even the one between F0 and F7, and so do the three bytes after F7: 9
        // - 2 - 3 = 4, leaving F0 41 10 F7.
        QCOMPARE(d->Status(), QStringLiteral("4 bytes in buffer"));
        // Emptied so that the text found next can only have come from Copy.
        QApplication::clipboard()->clear();
        Click(d->Button(kSxCopy));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("F0 41 10 F7\r\n"));
        // Three messages of 3, 4 and 3 bytes. The paste replaces the four bytes already in the
        // buffer, hence the total of 10 further down.
        QApplication::clipboard()->setText(QStringLiteral("F0 01 F7 F0 02 02 F7 F0 03 F7"));
        Click(d->Button(kSxPaste));

        Click(d->Button(kSxSend));
        QCOMPARE(d->Button(kSxSend)->text(), QStringLiteral("S&top"));
        QVERIFY(!d->Button(kSxLoad)->isEnabled() && !d->Requests()->isEnabled());
        QVERIFY(p.Frame().MidiBusy());
        Click(d->Button(kSxDone));
        QVERIFY2(d->isVisible(), "Done waits for the transfer");
        // The first message has gone out by now, and the others still wait for their delay.
        QCOMPARE(p.SentLong(1), (std::vector<uint8_t>{0xF0, 0x01, 0xF7}));
        // QTRY_COMPARE keeps the event loop running while it waits, which lets the remaining
        // messages go out and the button return to Send.
        QTRY_COMPARE(d->Button(kSxSend)->text(), QStringLiteral("&Send"));
        QCOMPARE(d->Status(), QStringLiteral("10 of 10 bytes sent"));
        QCOMPARE(p.SentLong(1), (std::vector<uint8_t>{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0x02, 0xF7,
                                                      0xF0, 0x03, 0xF7}));
        QVERIFY(p.SentLong(0).empty());
        QVERIFY(d->Button(kSxLoad)->isEnabled());
        QVERIFY(!p.Frame().MidiBusy());
        QVERIFY(p.boxes.empty());

        // Nothing to paste leaves the buffer as it was.
        QApplication::clipboard()->clear();
        Click(d->Button(kSxPaste));
        QCOMPARE(p.boxes.back(),
                 std::string("The clipboard does not contain the right kind of data."));
        QCOMPARE(d->Buffer().Length(), size_t{10});
        Click(d->Button(kSxDone));
        // The dialog need not be gone when the click returns, so the test waits until the patches
        // no longer hold one.
        QTRY_VERIFY(!p.patches->Librarian());
    }

    void TheLibrarianReceivesADumpFromTheInput() {
        for (const std::string& file :
             cx::fixtures::CaseFiles("syx", "patch-memory.syx", "Carnaval.syx")) {
            const std::vector<uint8_t> dump = ReadDump(file);
            QVERIFY2(!dump.empty(), file.c_str());
            // A new program for each dump, so that no buffer or recorded output carries over.
            PatchProgram p;
            QVERIFY(p.Start());
            p.Frame().Command(CmdSysExLibrarian);
            CXSysexDialog* d = p.patches->Librarian();
            QVERIFY(d);
            d->Requests()->setCurrentIndex(1);  // MT-32 Patch Memory
            Click(d->Button(kSxReceive));
            QCOMPARE(d->Button(kSxReceive)->text(), QStringLiteral("S&top"));
            QVERIFY(!d->Button(kSxSend)->isEnabled());
            // Receive first sends the chosen request, 13 bytes here. It goes to output 0, because
            // the constructor put the port setting back to its default.
            QCOMPARE(p.SentLong(0).size(), size_t{13});
            // The dump is fed one message at a time, as a device would send it, and the librarian
            // has to join the pieces again in order.
            for (const SysexPiece& m : SplitSysexMessages(dump.data(), dump.size()))
                p.feedLong(dump.data() + m.offset, m.length);
            QTRY_COMPARE(d->Status(),
                         QString::number(dump.size()) + QStringLiteral(" bytes in buffer"));
            // Receiving does not end by itself when the dump is complete; the same button, now
            // Stop, ends it.
            Click(d->Button(kSxReceive));
            QCOMPARE(d->Button(kSxReceive)->text(), QStringLiteral("&Receive"));
            QCOMPARE(d->Buffer().Length(), dump.size());
            QVERIFY(std::equal(dump.begin(), dump.end(), d->Buffer().Data()));
            QVERIFY(p.boxes.empty());
        }
    }

    // The librarian is destroyed with the frame, after the toolbar and its transport: a
    // transfer still running must end as the close is agreed, before the devices go.
    void ClosingTheFrameEndsATransferBeforeTheDevicesAreReleased() {
        // Both directions are tried, each with a program of its own since the frame is closed at
        // the end.
        for (const int button : {kSxReceive, kSxSend}) {
            PatchProgram p;
            QVERIFY(p.Start());
            // Long enough that the second of the two messages is still waiting when the frame
            // closes; a short delay could let the send finish first and the test would prove
            // nothing.
            ProgramOptions().sxDelay = 1000;
            p.Frame().Command(CmdSysExLibrarian);
            // A QPointer turns null when its object is deleted, so the check after the close shows
            // that the dialog is still there to be asked whether it is busy.
            QPointer<CXSysexDialog> d = p.patches->Librarian();
            QVERIFY(d);
            QApplication::clipboard()->setText(QStringLiteral("F0 01 F7 F0 02 F7"));
            Click(d->Button(kSxPaste));
            Click(d->Button(button));
            QVERIFY(d->Busy() && p.Frame().MidiBusy());
            // The transport is forwarding during a transfer in either direction, which ties the
            // transfer to an object that goes with the frame.
            QVERIFY(p.engine->Toolbar()->Transport()->Forwarding());

            // The transport goes with the frame; a transfer still running then would stop
            // itself through it afterwards (the sanitizers see that).
            QVERIFY(p.Frame().close());
            QVERIFY(p.Frame().IsDestroyed());
            QVERIFY(d);
            QVERIFY(!d->Busy());
            QVERIFY(!p.Frame().MidiBusy());
        }
    }

    void CustomizeChecksWhatItLeavesAndStoresTheRequests() {
        PatchProgram p;
        QVERIFY(p.Start());
        CXSysexCustomizeDialog d(p.Frame().SettingsFile(), 2);
        QCOMPARE(d.windowTitle(), QStringLiteral("MIDI System Exclusive Customize"));
        // One fewer than the librarian's 23, whose list also has <Front Panel>.
        QCOMPARE(d.List()->count(), 22);
        QCOMPARE(d.List()->currentRow(), 0);
        // A row holds several columns parted by tabs; the title is the part before the first.
        QCOMPARE(d.List()->item(0)->text().section(QLatin1Char('\t'), 0, 0),
                 QStringLiteral("FM MIDI Synth All Banks"));
        QCOMPARE(d.Request()->text(), QStringLiteral("F0 00 00 5B 7F 01 11 00 00 78 00 F7"));

        // Text that gives no bytes keeps the entry.
        Type(d.Request(), QStringLiteral("G1"));
        // Leaving an entry checks its fields first. "G1" is no hexadecimal byte, so the move to
        // row 3 is refused and row 0 stays current.
        d.List()->setCurrentRow(3);
        QCOMPARE(d.List()->currentRow(), 0);
        // The text from the semicolon on is a remark: only F0 41 10 is stored, as Send002 shows
        // below.
        Type(d.Request(), QStringLiteral("F0 41 10 ; the start"));
        // New first keeps the entry being edited, then puts an empty one in its place at row 0.
        // The edited entry moves down, which is why it is saved under 002 and the new one under
        // 001.
        d.New();
        QCOMPARE(d.List()->currentRow(), 0);
        QVERIFY(d.Title()->text().isEmpty());
        Type(d.Title(), QStringLiteral("A Request"));
        Type(d.Request(), QStringLiteral("f0 7e f7"));
        Type(d.Extension(), QStringLiteral("MID"));
        d.DelaySpin()->SetValue(250);
        // The spin shows ports from 1 while the setting counts from 0, so 2 is stored as 1.
        d.PortSpin()->SetValue(2);
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Ok")) Click(b);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        ProfileFile& ini = p.Frame().SettingsFile();
        // The 22 entries and the new one. The keys are numbered from 001, and requests are written
        // as capital hex digits without spaces: "f0 7e f7" becomes F07EF7.
        QCOMPARE(ini.ReadString("SysExecs", "NumSysExec", ""), std::string("23"));
        QCOMPARE(ini.ReadString("SysExecs", "Name001", ""), std::string("A Request"));
        QCOMPARE(ini.ReadString("SysExecs", "Send001", ""), std::string("F07EF7"));
        QCOMPARE(ini.ReadString("SysExecs", "Send002", ""), std::string("F04110"));
        QCOMPARE(ProgramOptions().sxExt, std::string("MID"));
        QCOMPARE(int(ProgramOptions().sxDelay), 250);
        QCOMPARE(int(ProgramOptions().sysXPort), 1);
        QVERIFY(SettingsDirty());
    }

    // After Delete the fields show the entry that is selected then, and an edit of it is kept.
    void CustomizeShowsTheEntryLeftAfterADelete() {
        PatchProgram p;
        QVERIFY(p.Start());
        CXSysexCustomizeDialog d(p.Frame().SettingsFile(), 2);
        // The dialog has to be shown, as the rows are clicked at their places on the screen.
        d.show();
        QPushButton* remove = nullptr;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Delete")) remove = b;
        QVERIFY(remove);
        const auto entryTitle = [&](int row) {
            return d.List()->item(row)->text().section(QLatin1Char('\t'), 0, 0);
        };
        // The first row has no entry above it, row 4 has; the two take different ways to the next
        // selection.
        for (const int row : {0, 4}) {
            d.List()->scrollToItem(d.List()->item(row));
            QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, {},
                              d.List()->visualItemRect(d.List()->item(row)).center());
            QCOMPARE(d.List()->currentRow(), row);
            const QString deleted = entryTitle(row);
            Click(remove);
            // The selection moves to the row above, but not below 0: deleting row 4 shows row 3,
            // deleting row 0 shows the entry that moved up into row 0.
            const int shown = std::max(0, row - 1);
            QCOMPARE(d.List()->currentRow(), shown);
            QVERIFY(entryTitle(shown) != deleted);
            QCOMPARE(d.Title()->text(), entryTitle(shown));
            Type(d.Title(), QStringLiteral("Edited %1").arg(row));
            // Two rows further down is sure to be another entry; clicking it leaves the edited
            // one, which is when the edit must be kept.
            QListWidgetItem* other = d.List()->item(shown + 2);
            QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, {},
                              d.List()->visualItemRect(other).center());
            // Looks through all rows, so the test does not depend on where the edited entry
            // stands.
            bool kept = false;
            for (int i = 0; i < d.List()->count(); ++i)
                kept = kept || entryTitle(i) == QStringLiteral("Edited %1").arg(row);
            QVERIFY(kept);
        }
        // 22 entries less one for each of the two rounds.
        QCOMPARE(d.List()->count(), 20);
    }

    void AuditionSendsThePatchChosenAndHoldsTheChord() {
        PatchProgram p;
        QVERIFY(p.Start());
        auto* w = qobject_cast<CXAuditionPatches*>(p.Frame().Child(EditorWindow::AuditionPatches));
        QVERIFY(w);
        w->showNormal();
        QCOMPARE(w->Names()->count(), 128);
        QCOMPARE(w->Names()->item(0)->text(), QStringLiteral("Acoustic Grand Piano"));
        // The built-in synthesizer's SoundFont, when there is one, gives a set of its own.
        QVERIFY(p.engine->Binding()->Api().exports.TbSynthPresets);
        // Called with no buffer it gives the number of presets; with none there is no such set to
        // look for.
        if (p.engine->Binding()->Api().SynthPresets(nullptr, 0) > 0)
            QCOMPARE(p.patches->Sets().Table().back().name, std::string(kSoundFontSet));
        QVERIFY(w->PatchEdit()->text().isEmpty());

        // The two fields are found by their order among the window's line edits, so a field
        // created ahead of them would break this. Both show numbers from 1: 10 and 2 read back as
        // channel 9 and port 1.
        Type(w->findChildren<QLineEdit*>().at(0), QStringLiteral("10"));  // channel
        Type(w->findChildren<QLineEdit*>().at(1), QStringLiteral("2"));   // port
        QCOMPARE(w->Channel(), 9);
        QCOMPARE(w->Port(), 1);
        // The bank is typed before the record is cleared, so whatever that sends is not counted
        // with the patch.
        Type(w->BankEdit(), QStringLiteral("3"));
        p.clear();
        Type(w->PatchEdit(), QStringLiteral("21"));
        // Each key typed changes the number: "2", then "21".
        QTRY_COMPARE(p.Sent(1).size(), size_t{6});
        const auto last = p.Sent(1);
        // Each patch takes three messages, two for the bank and one for the program, so the two
        // keys make six. Bank 3 goes out as controller 32 with 0 and controller 0 with 3, and the
        // bank has to come before the program change it applies to. Patch 21 is sent as program
        // 20.
        QCOMPARE(std::vector<uint32_t>(last.end() - 3, last.end()),
                 (std::vector<uint32_t>{Msg(0xB9, 32, 0), Msg(0xB9, 0, 3), Msg(0xC9, 20)}));
        QCOMPARE(w->Names()->currentRow(), -1);  // General MIDI has no bank 3

        // A click on a name sends its patch, as the keys that move through the list do.
        QListWidget* names = w->Names();
        // Scrolling comes first because a row out of sight has no place in the viewport to click.
        const auto clickRow = [names](int row) {
            QListWidgetItem* item = names->item(row);
            names->scrollToItem(item);
            QTest::mouseClick(names->viewport(), Qt::LeftButton, {},
                              names->visualItemRect(item).center());
        };
        p.clear();
        clickRow(0);
        // Exactly one message: a name from this set has no bank, so the 3 typed earlier is cleared
        // and no bank select goes out.
        QTRY_COMPARE(p.Sent(1), (std::vector<uint32_t>{Msg(0xC9, 0)}));
        QCOMPARE(w->PatchEdit()->text(), QStringLiteral("1"));
        QVERIFY(w->BankEdit()->text().isEmpty());
        p.clear();
        clickRow(5);
        QTRY_COMPARE(p.Sent(1), (std::vector<uint32_t>{Msg(0xC9, 5)}));
        QCOMPARE(w->PatchEdit()->text(), QStringLiteral("6"));
        p.clear();
        QTest::keyClick(names, Qt::Key_Down);
        QTRY_COMPARE(p.Sent(1), (std::vector<uint32_t>{Msg(0xC9, 6)}));
        QCOMPARE(w->PatchEdit()->text(), QStringLiteral("7"));

        p.clear();
        // Press and release are sent apart, since the chord sounds for as long as the button is
        // held.
        QTest::mousePress(w->TestButton(), Qt::LeftButton);
        QTRY_COMPARE(p.Sent(1).size(), size_t{4});
        // The four notes start on the chosen channel, 0x99 for channel 10, with velocity 100.
        QCOMPARE(p.Sent(1).front(), Msg(0x99, 64, 100));
        QTest::mouseRelease(w->TestButton(), Qt::LeftButton);
        QTRY_COMPARE(p.Sent(1).size(), size_t{8});
        // The notes end as note-ons of velocity 0, so the count grows from 4 to 8 and the last
        // message still has status 0x99.
        QCOMPARE(p.Sent(1).back(), Msg(0x99, 86, 0));
        QVERIFY(p.Sent(0).empty());

        // Playback then leaves the song's program changes out (the transport's filter), and
        // the auditioned patch stays shown; without it, playing forgets what was auditioned.
        cx::Transport& transport = *p.engine->Toolbar()->Transport();
        // True has to come first: the round without the filter empties the patch field, and
        // nothing fills it again.
        for (const bool ignore : {true, false}) {
            // click() toggles the box, so it is used only when the state differs from the one
            // wanted.
            if (w->IgnorePatches()->isChecked() != ignore) w->IgnorePatches()->click();
            QCOMPARE(transport.IgnorePatches(), ignore);
            p.Frame().Command(CmdPlay);
            QTRY_VERIFY(transport.Playing());
            QCOMPARE(w->PatchEdit()->text().isEmpty(), !ignore);
            // Playback is stopped and waited for, so the next round changes the filter and starts
            // playing from a stopped transport.
            p.Frame().Command(CmdStop);
            QTRY_VERIFY(!transport.Playing());
        }
    }
};

QTEST_MAIN(PatchWindowsTest)
#include "patch_windows_test.moc"
