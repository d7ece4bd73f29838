// The Event List on the engine of this build: Sound Event through the loopback output, the MCI
// dialog's Test through the engine's MCI interpreter, and the WAVE dialog's Listen on the
// engine's stand-in audio output.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>
#include <type_traits>

#include "config/settings_file.h"
#include "song/song.h"
#include "trackops/testing/hex_track.h"
#include "transport/engine_binding.h"
#include "transport/testing/engine_test_exports.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/desktop_engine.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::testing::LoadHexTrack;

namespace {

// The program on the engine of this build with the loopback output A, its Event List showing
// `track` as track 1; boxes are answered and kept.
class EngineList {
  public:
    // Each early return leaves ok false, so a test that checks it first stops before using the
    // list or the engine.
    explicit EngineList(const std::string& track) {
        ProgramOptions() = Settings{};
        const std::string path = QDir(folder_.path()).filePath("cxseq.ini").toStdString();
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        // The settings file names the output by a checksum of its device name, so the number is
        // computed here and written before ProfileFile is given the path.
        const std::string loopbackA =
            std::to_string(ui::testing::DeviceChecksum("Tonebus Loopback A"));
        file.write(("[TONEBUS]\nConfig=D0," + loopbackA + "\n").c_str());
        file.close();
        settings_ = std::make_unique<ProfileFile>(path);
        Program::Parts parts;
        parts.settings = settings_.get();
        // Install works on the parts before they are moved into the Program. The pointer is kept
        // because the binding is asked for after Start.
        engine_ = &DesktopEngine::Install(parts, CX_TONEBUS_PATH);
        program_ = std::make_unique<Program>(std::move(parts));
        // Set before Start, so boxes raised while the program starts are answered and recorded
        // too.
        program_->Host().SetBoxHandler([this](BoxKind, const std::string& text) {
            boxes.push_back(text);
            return BoxAnswer::Ok;
        });
        StartupOptions options;
        options.showLogo = false;
        if (!program_->Start(options) || !engine_->Binding()) return;
        const EngineBinding& binding = *engine_->Binding();
        list = qobject_cast<CXEventList*>(Frame().Child(EditorWindow::EventList));
        if (!test.Bind(binding) || !list) return;
        LoadHexTrack(S(), 0, "0/0 0 0 2EE0");
        LoadHexTrack(S(), 1, track);
        Notify(S(), SongChange::Song(false));
        Notify(S(), SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        Frame().ActivateChild(EditorWindow::EventList);
        QCoreApplication::processEvents();
        // Drops whatever loading the tracks and activating the window sent, so the first call of
        // Sent reports just what the test caused.
        test.LoopbackClear();
        ok = true;
    }
    // The frame is destroyed before the program that holds it. The options are global, so they are
    // put back to defaults for the next test.
    ~EngineList() {
        if (program_->Frame() && !program_->Frame()->IsDestroyed()) program_->Frame()->Destroy();
        program_.reset();
        ProgramOptions() = Settings{};
        SettingsDirty() = false;
    }

    CXFrame& Frame() { return *program_->Frame(); }
    Song& S() { return Frame().CurrentSong(); }
    const EngineBinding& Binding() const { return *engine_->Binding(); }

    // The short messages output A has received since the last call, as "status data1 data2".
    std::vector<QString> Sent() {
        // Room for 256 messages a call; the vector is then cut to the number really read.
        std::vector<TbSentMessage> sent(256);
        sent.resize(test.LoopbackRead(0, sent.data(), sent.size()));
        test.LoopbackClear();
        std::vector<QString> out;
        // Entries with a length are left out. The bytes are packed from the low end, status first,
        // so 0x00403C91 prints as "91 3C 40".
        for (const TbSentMessage& m : sent)
            if (m.length == 0)
                out.push_back(QString::asprintf("%02X %02X %02X", m.message & 0xFF,
                                                m.message >> 8 & 0xFF, m.message >> 16 & 0xFF));
        return out;
    }

    // Opens the edit dialog of `row` and lets `act` work it; the dialog is then cancelled.
    void InDialog(int64_t row, const std::function<void(QDialog&)>& act) {
        // The edit command works on the selection, so the row is selected first.
        list->View().SelectOnly(row, false);
        list->runDialog = [&act](QDialog& dialog) {
            act(dialog);
            return false;
        };
        Frame().Command(CmdEventEdit);
        // The callback refers to act, which ends with this call, so it is removed here.
        list->runDialog = nullptr;
    }

    CXEventList* list = nullptr;
    bool ok = false;
    std::vector<std::string> boxes;
    EngineTestExports test;

  private:
    QTemporaryDir folder_;
    std::unique_ptr<ProfileFile> settings_;
    DesktopEngine* engine_ = nullptr;
    std::unique_ptr<Program> program_;
};

// The text is compared whole, with its mnemonic mark, so callers pass "Te&st" and not "Test". If
// no button matches, nothing is clicked.
void Click(QDialog& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text) QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class EventListEngineTest : public QObject {
    Q_OBJECT

  private slots:
    void soundEventPlaysTheEventThatBecomesCurrent() {
        // A note, a program change with bank 2 and a tempo, all on channel 2.
        EngineList b("0/91 3C 40 77, 78/C1 5 2 0, F0/0 0 0 2EE0");
        QVERIFY(b.ok);
        QVERIFY(ProgramOptions().soundIt != 0);  // on by default
        QTest::keyClick(&b.list->View(), Qt::Key_Home);
        QCOMPARE(b.Sent(), (std::vector<QString>{"91 3C 40"}));
        // The note ends 250 ms later: its own status with velocity 0.
        QTest::qWait(400);
        QCOMPARE(b.Sent(), (std::vector<QString>{"91 3C 00"}));
        QTest::keyClick(&b.list->View(), Qt::Key_Down);
        // The bank goes out before the program change, as controller 20 hex with 0 and then
        // controller 0 with the bank number 2.
        QCOMPARE(b.Sent(), (std::vector<QString>{"B1 20 00", "B1 00 02", "C1 05 00"}));
        QTest::keyClick(&b.list->View(), Qt::Key_Down);  // a tempo sounds nothing
        QCOMPARE(b.Sent(), std::vector<QString>{});

        ProgramOptions().soundIt = 0;
        QTest::keyClick(&b.list->View(), Qt::Key_Home);
        QCOMPARE(b.Sent(), std::vector<QString>{});
    }

    void aTrackChangeWhilePlayingAsksTheEngineWhereItIs() {
        // Sixty-four notes 30 ticks apart. At 120 beats a minute and 120 ticks a beat one lasts
        // 125 ms, so the track runs for 8 seconds, far longer than the half second waited below.
        std::string notes;
        for (int i = 0; i < 64; ++i)
            notes += QString::asprintf("%X/91 3C 40 1D,", i * 30).toStdString();
        EngineList b(notes);
        QVERIFY(b.ok);
        // The real callback is copied before it is replaced. The replacement calls the copy and
        // stores its answer, so the test can compare the row with exactly what the list was told.
        const auto real = b.list->engineIndex;
        std::optional<int64_t> asked;
        b.list->engineIndex = [&] { return asked = real(); };
        b.Frame().Command(CmdPlay);
        QTRY_VERIFY(b.Frame().SongPlaying());
        QTest::qWait(500);
        // Announcing the current track again while it plays makes the list ask for the index. By
        // now the engine is past the first event, so the answer must be above 0.
        Notify(b.S(), SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        QVERIFY(asked && *asked > 0);
        QCOMPARE(b.list->View().CurrentRow(), *asked);
        b.Frame().Command(CmdStop);
        QTRY_VERIFY(!b.Frame().SongPlaying());
        QVERIFY(!real());  // nothing plays
    }

    void mciTestRunsTheCommandAndShowsTheEnginesError() {
        EngineList b("0/30 0 0 0");
        QVERIFY(b.ok);
        const auto test = [&b](const char* command) {
            b.InDialog(0, [command](QDialog& d) {
                d.findChild<QLineEdit*>(QStringLiteral("command"))->setText(command);
                Click(d, QStringLiteral("Te&st"));
            });
        };
        // A command the interpreter accepts raises no box; the unknown one after it raises exactly
        // one.
        test("close all");
        QCOMPARE(b.boxes, std::vector<std::string>{});
        test("frobnicate the song");
        QCOMPARE(b.boxes.size(), size_t{1});
        QCOMPARE(b.boxes[0], std::string("The MCI command is not recognized."));
    }

    void listenPlaysTheWaveOnTheSoundsTheSongUses() {
        EngineList b("0/40 0 0 0");
        QVERIFY(b.ok);
        b.test.UseFakeAudio(true);
        Wave pcm;
        pcm.name = "click.wav";
        pcm.samples.assign(4410, 0);
        pcm.format = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0};
        Wave odd = pcm;
        odd.name = "odd.wav";
        odd.format[0] = 0x55;  // a compressed format no output plays
        // The position in this vector is the row in the dialog's list, so listen(0) plays
        // click.wav and listen(1) tries odd.wav.
        b.S().waves = {pcm, odd};
        const auto listen = [&b](int row) {
            b.InDialog(0, [row](QDialog& d) {
                d.findChild<QListWidget*>(QStringLiteral("waves"))->setCurrentRow(row);
                Click(d, QStringLiteral("&Listen"));
            });
        };
        listen(0);
        QCOMPARE(b.boxes, std::vector<std::string>{});
        // Listening marks the wave itself as playing, and the second listen(0) is refused while
        // that playback lasts.
        QCOMPARE(b.S().waves[0].state, uint16_t{kWavePlaying});
        listen(0);
        QCOMPARE(b.boxes, std::vector<std::string>{
                              "This wave file is already playing - wait for it to finish first."});
        listen(1);
        QCOMPARE(b.boxes.back(), std::string("No WAVE device on the system will play this type of "
                                             "WAVE file.  Convert the WAVE into another format."));
        b.test.UseFakeAudio(false);
    }
};

QTEST_MAIN(EventListEngineTest)
#include "event_list_engine_test.moc"
