// The Step Record window on the engine of this build, its loopback input and virtual clock: the
// Record button starts and stops, a chord played on the input goes into the current track and
// the start time field moves on once every key is up; the step fields' rules.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <type_traits>

#include "song/musical_time.h"
#include "song/song.h"
#include "transport/engine_binding.h"
#include "transport/testing/engine_test_exports.h"
#include "transport/transport.h"
#include "ui/app/program_options.h"
#include "ui/frame/frame_window.h"
#include "ui/record/step_record_window.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

class PumpView final : public QuietTransportView {
  public:
    void NotificationsWaiting() override { waiting = true; }
    bool waiting = false;
};

// The engine of this build on its loopback devices under the virtual clock, and a transport
// that has it, for the window's recorder.
struct LoopbackEngine {
    bool Open(Song& song) {
        binding = BindEngine(CX_TONEBUS_PATH);
        if (!binding) return false;
        if (!test.Bind(*binding)) return false;
        test.UseVirtualClock(test.Now() + 1000);
        const EngineApi& api = binding->Api();
        const std::string config =
            "D" + std::to_string(testing::DeviceChecksum("Tonebus Loopback In")) + "," +
            std::to_string(testing::DeviceChecksum("Tonebus Loopback A"));
        api.Close();
        if (api.Configure(config.c_str()) != 1) return false;
        transport = std::make_unique<Transport>(song, ProgramOptions(), api, view);
        transport->ApplyMidiOptions(false);
        return transport->EngineClaimed();
    }
    void Advance(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 5) {
            test.Advance(5);
            while (view.waiting) {
                view.waiting = false;
                transport->OnEngineNotification();
            }
        }
    }
    void Play(uint32_t status, uint32_t key, uint32_t velocity) {
        test.LoopbackFeed(status | key << 8 | velocity << 16);
        Advance(10);
    }

    std::unique_ptr<EngineBinding> binding;
    EngineTestExports test;
    PumpView view;
    std::unique_ptr<Transport> transport;
};

template <class W>
W* Get(CXStepRecord& window, int id) {
    return qobject_cast<W*>(window.Control(id));
}

}  // namespace

class StepRecordTest : public QObject {
    Q_OBJECT

  private slots:
    void aChordFromTheInputAndTheStartTimeMovesOn() {
        TestProgram program;
        QVERIFY(program.Start());
        auto* window = dynamic_cast<CXStepRecord*>(program.Frame().Child(EditorWindow::StepRecord));
        QVERIFY(window);
        Song& song = program.Frame().CurrentSong();
        LoopbackEngine engine;
        QVERIFY(engine.Open(song));
        window->Recorder().Attach(engine.transport.get(), &engine.binding->Api());

        auto* record = Get<QPushButton>(*window, kStepRecord);
        QTest::mouseClick(record, Qt::LeftButton);
        QCOMPARE(record->text(), QStringLiteral("&Stop"));
        QVERIFY(program.Frame().MidiBusy());
        // An empty song got its conductor track; the notes go to the current track.
        QCOMPARE(song.trackCount, 1);
        SetCurrentTrack(song, 1);
        engine.Advance(20);
        engine.Play(0x90, 60, 100);
        engine.Play(0x90, 64, 100);
        engine.Play(0x80, 60, 0);
        QCOMPARE(Get<QLineEdit>(*window, kStepStart)->text(),
                 QString::fromStdString(FormatTime(song, 0, true)));
        engine.Play(0x80, 64, 0);
        const uint32_t quarter = song.ticksPerBeat;
        QCOMPARE(Get<QLineEdit>(*window, kStepStart)->text(),
                 QString::fromStdString(FormatTime(song, int32_t(quarter), true)));
        QCOMPARE(song.tracks[1].noteCount, 2u);
        QCOMPARE(song.tracks[1].noteData()[1].data1, uint8_t{64});
        QCOMPARE(song.tracks[1].noteData()[1].time, 0u);

        // Dotted for the next step.
        Get<QCheckBox>(*window, kStepDotted)->setChecked(true);
        engine.Play(0x90, 67, 90);
        engine.Play(0x80, 67, 0);
        QCOMPARE(song.tracks[1].noteData()[2].time, quarter);
        QCOMPARE(song.tracks[1].noteData()[2].value, quarter * 3 / 2 - 1);
        QCOMPARE(window->Recorder().StartTime(), quarter + quarter * 3 / 2);

        QTest::mouseClick(record, Qt::LeftButton);
        engine.Advance(50);
        QCOMPARE(record->text(), QStringLiteral("&Record"));
        QVERIFY(!program.Frame().MidiBusy());
        QVERIFY(!engine.transport->Forwarding());
        window->Recorder().Attach(nullptr, nullptr);
    }

    void theMenuTitlesKeepTheirAltKeys() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        frame.ActivateChild(EditorWindow::StepRecord);
        auto* window = dynamic_cast<CXStepRecord*>(frame.Child(EditorWindow::StepRecord));
        QVERIFY(window);
        Song& song = frame.CurrentSong();
        const uint32_t quarter = song.ticksPerBeat;
        auto* start = Get<QLineEdit>(*window, kStepStart);
        start->setFocus();
        // Alt+F opens the File menu, not the window's "&Forward"; "Start &Time:" and the
        // Track menu share Alt+T the same way.
        const struct {
            Qt::Key key;
            const char* menu;
        } titles[] = {{Qt::Key_F, "&File"}, {Qt::Key_T, "&Track"}};
        for (const auto& title : titles) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            QTest::keyClick(focused, title.key, Qt::AltModifier);
            QMenu* menu = frame.Popup(QString::fromLatin1(title.menu));
            QVERIFY2(menu && menu->isVisible(), title.menu);
            // A button pressed by its key clicks a moment later.
            QTest::qWait(250);
            QCOMPARE(window->Recorder().StartTime(), 0u);
            QTest::keyClick(menu, Qt::Key_Escape);
            QTest::keyClick(frame.menuBar(), Qt::Key_Escape);
            QVERIFY(!menu->isVisible());
        }
        // The window's other keys still work: Alt+B steps back.
        window->Recorder().Forward();
        window->Recorder().Forward();
        start->setFocus();
        QTest::keyClick(start, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(window->Recorder().StartTime(), quarter);
    }

    void theStepFields() {
        TestProgram program;
        QVERIFY(program.Start());
        auto* window = dynamic_cast<CXStepRecord*>(program.Frame().Child(EditorWindow::StepRecord));
        QVERIFY(window);
        StepRecorder& recorder = window->Recorder();
        const uint32_t t = program.Frame().CurrentSong().ticksPerBeat;
        QCOMPARE(Get<QComboBox>(*window, kStepNoteType)->currentText(),
                 QStringLiteral("Quarter Note"));
        QCOMPARE(recorder.StepTicks(), t);
        Get<QCheckBox>(*window, kStepDotted)->setChecked(true);
        Get<QCheckBox>(*window, kStepTriplet)->setChecked(true);
        QCOMPARE(recorder.StepTicks(), t);  // both: the plain step
        // A typed step clears both boxes.
        auto* typed = Get<QLineEdit>(*window, kStepTyped);
        typed->setText(QStringLiteral("100"));
        emit typed->editingFinished();
        QVERIFY(!Get<QCheckBox>(*window, kStepDotted)->isChecked());
        QVERIFY(!Get<QCheckBox>(*window, kStepTriplet)->isChecked());
        QCOMPARE(recorder.StepTicks(), 100u);
        // Choosing a note type again drops the typed step.
        auto* types = Get<QComboBox>(*window, kStepNoteType);
        types->setCurrentIndex(3);
        emit types->activated(3);
        QCOMPARE(recorder.StepTicks(), t / 2);
        QVERIFY(typed->text().isEmpty());
        // Back at 0 stays at 0; Forward moves a step.
        QTest::mouseClick(Get<QPushButton>(*window, kStepBack), Qt::LeftButton);
        QCOMPARE(recorder.StartTime(), 0u);
        QTest::mouseClick(Get<QPushButton>(*window, kStepForward), Qt::LeftButton);
        QCOMPARE(recorder.StartTime(), t / 2);
        // The lengths of the settings file set the percentage.
        window->SetLengths({{"Staccato", "50"}, {"Legato", "110"}, {"Broken", "5000"}});
        auto* lengths = Get<QComboBox>(*window, kStepLengths);
        QCOMPARE(lengths->count(), 2);
        lengths->setCurrentIndex(1);
        emit lengths->activated(1);
        QCOMPARE(recorder.Percent(), 110);
        QCOMPARE(Get<QLineEdit>(*window, kStepPercent)->text(), QStringLiteral("110"));
        // Recording without an engine does nothing.
        QTest::mouseClick(Get<QPushButton>(*window, kStepRecord), Qt::LeftButton);
        QVERIFY(!recorder.Recording());
    }
};

QTEST_MAIN(StepRecordTest)
#include "step_record_test.moc"
