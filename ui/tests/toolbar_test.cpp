// The toolbar on the real engine (its loopback outputs, the virtual clock): its buttons and
// fields follow the transport, the tempo field reaches the engine only while playing, the spins
// of From, To, the track and the position keep their rules, the engine's notifications from
// another thread are pumped on the user-interface thread, the toolbar's commands reach the
// transport, and MIDI Configure shows the engine's dialog and does what it says.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <type_traits>

#include "config/settings_file.h"
#include "song/codec.h"
#include "song/musical_time.h"
#include "song/testing/song_text_cases.h"
#include "trackops/track_structure.h"
#include "transport/engine_binding.h"
#include "transport/testing/engine_test_exports.h"
#include "transport/transport.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/meter.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/status_control.h"
#include "ui/frame/command_router.h"
#include "ui/frame/desktop_engine.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/record/record_results_dialog.h"
#include "ui/songview/song_grid_view.h"
#include "ui/songview/song_view_window.h"
#include "ui/tests/ui_test_support.h"
#include "ui/toolbar/config_dialog.h"
#include "ui/toolbar/toolbar_button.h"
#include "ui/toolbar/toolbar_window.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::RecordingTarget;

namespace {

// The tests write times in these units: measure n starts at (n - 1) * kMeasure, so the field text
// "3.1:000" stands for 960 ticks and "3.2:000" for 1080.
constexpr uint32_t kMeasure = 480;  // 4/4 at 120 ticks per beat

// A saved configuration is the letter D, the input device and then the output devices, separated
// by commas. A device is given by the checksum of its name, and 0 in the input's place means no
// input. These strings are joined into that form below.
const std::string kLoopbackA = std::to_string(testing::DeviceChecksum("Tonebus Loopback A"));
const std::string kLoopbackB = std::to_string(testing::DeviceChecksum("Tonebus Loopback B"));
const std::string kLoopbackIn = std::to_string(testing::DeviceChecksum("Tonebus Loopback In"));

// A song of a conductor track at 120 beats a minute in 4/4, and `tracks` tracks after it, each a
// note on every beat for `measures` measures and a program change at each measure.
bool WriteMeasuresSong(const std::string& path, int tracks, int measures) {
    // The callback fills the song in memory and SaveSongMadeBy writes it to `path`. Start gives up
    // when this returns false, so a test never runs on a song that was not written.
    return testing::SaveSongMadeBy(path, [tracks, measures](Song& song) {
        const int notes = measures * 4;
        // The conductor holds exactly two events, the tempo and the time signature, both at time
        // 0.
        if (ReserveNotes(song, 0, 2) != 0) return false;
        Track& conductor = song.tracks[0];
        // The tempo is in hundredths of a beat a minute, so 12000 is the 120 that the tempo field
        // shows. In the time signature the second number is a power of two, as in MIDI files: 4
        // and 2 mean 4 over 2^2, shown as 4/4.
        conductor.noteData()[0] = Event{0, kTypeTempo, 0, 0, 0, 12000};
        conductor.noteData()[1] = Event{0, kTypeTimeSig, 4, 2, 0, 0};
        conductor.noteCount = 2;
        conductor.name = "Conductor";
        // The events were written straight into the track's storage, so the track is marked as
        // changed once its count and name are in place as well.
        MarkTrackChanged(song, 0, true);
        for (int i = 1; i <= tracks; ++i) {
            // Room for the notes and one program change a measure: 8 measures need 32 + 8 = 40
            // events. The loop below writes through a bare pointer, so the reservation has to
            // cover both kinds.
            if (ReserveNotes(song, i, notes + measures) != 0) break;
            Track& track = song.tracks[i];
            Event* events = track.noteData();
            uint32_t count = 0;
            for (int n = 0; n < notes; ++n) {
                // One beat is 120 ticks: note 4 falls at 480, the start of the second measure, and
                // there the program change with number 1 goes in ahead of the note.
                const auto time = static_cast<uint32_t>(n) * 120;
                // Each measure starts with a program change: the number of the measure.
                if (n % 4 == 0)
                    events[count++] = Event{
                        time, static_cast<uint8_t>(0xC0 | i), static_cast<uint8_t>(n / 4), 0xFF, 0,
                        0};
                // Track i plays on the channel whose number in the status byte is i: track 1 sends
                // 0x91 with note 61, velocity 100 and a length of one beat. The channel has four
                // bits, so `tracks` must not exceed 15, or the status itself would change.
                events[count++] = Event{
                    time, static_cast<uint8_t>(0x90 | i), static_cast<uint8_t>(60 + i), 100, 0,
                    120};
            }
            track.noteCount = count;
            track.name = "Track " + std::to_string(i);
            MarkTrackChanged(song, i, true);
        }
        return true;
    });
}

// What the tests put in front of the engine's exports: every call of the kinds they look at.
struct Calls {
    // Microseconds per beat, as the engine takes them: 150 beats a minute is recorded as 400000.
    std::vector<int32_t> tempos;                  // SetTempo
    // The command, the track and the value, in the order of the call.
    std::vector<std::array<int32_t, 3>> tracks;   // TrackCommand
    std::vector<std::array<int32_t, 2>> options;  // SetOption
    std::vector<std::array<intptr_t, 3>> dialog;  // ConfigDialogMessage
    // The thread of a call that really brought a notification; calls that found none leave no
    // entry.
    std::vector<std::thread::id> fetchThreads;    // NextNotification
    EngineApi real;
};
// The engine calls the wrappers below as plain functions with no context of their own, so what
// they record has to be reachable from anywhere. The one object lasts through all tests of the
// process, which is why Start replaces it with an empty one.
Calls& Seen() {
    static Calls calls;
    return calls;
}

// Like the other wrappers, this notes the arguments and then passes the call on to the saved
// export, returning its answer, so the engine behaves as it would without the recording.
int16_t SeenSetTempo(int32_t value) {
    Seen().tempos.push_back(value);
    return Seen().real.SetTempo(value);
}
int16_t SeenTrackCommand(int16_t command, int16_t track, int32_t value) {
    Seen().tracks.push_back({command, track, value});
    return Seen().real.TrackCommand(command, track, value);
}
int16_t SeenSetOption(uint16_t option, uint16_t value) {
    Seen().options.push_back({option, value});
    return Seen().real.SetOption(option, value);
}
intptr_t SeenConfigDialogMessage(TbWindow dialog, uint16_t message, uintptr_t wParam,
                                 intptr_t lParam) {
    Seen().dialog.push_back({message, static_cast<intptr_t>(wParam), lParam});
    return Seen().real.ConfigDialogMessage(dialog, message, wParam, lParam);
}
// Here the real call comes first, because its answer decides whether there is something to record.
// A fetch from an empty queue is no evidence of which thread serves the notifications.
int16_t SeenNextNotification(TbNotification* next) {
    const int16_t got = Seen().real.NextNotification(next);
    if (got) Seen().fetchThreads.push_back(std::this_thread::get_id());
    return got;
}

// The program as it runs, on the engine of this build, configured with `config`, in a settings
// folder of its own; boxes are answered and kept.
class EngineProgram {
  public:
    // Builds the program but does not start it: the test calls Start or StartWithoutSong and
    // judges the result. `library` can be replaced to see what happens when the engine cannot be
    // loaded.
    explicit EngineProgram(const std::string& config, const char* library = CX_TONEBUS_PATH) {
        // The options and the dirty flag belong to the process, not to one program, so they are
        // put back to their defaults before a new program reads its settings. Otherwise a test
        // would inherit what the one before it had chosen.
        ProgramOptions() = Settings{};
        SettingsDirty() = false;
        const std::string path = QDir(folder_.path()).filePath("cxseq.ini").toStdString();
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write(("[TONEBUS]\nConfig=" + config + "\n").c_str());
        // Closing writes out what the file object still buffers, so the configuration is on disk
        // before the ProfileFile is made on the same path.
        file.close();
        settings_ = std::make_unique<ProfileFile>(path);
        songPath = QDir(folder_.path()).filePath("song.mid").toStdString();

        // The parts get a plain pointer to the settings; the object stays owned by this class and
        // must outlive the program.
        Program::Parts parts;
        parts.settings = settings_.get();
        // `engine` does not own what it points to. It is taken here, while the parts are still at
        // hand, because they are moved into the program a few lines below.
        engine = &DesktopEngine::Install(parts, library);
        // What the engine reports itself is kept with its caption in front, while the program's
        // own boxes are kept as bare text. Both go into one list in order of arrival, so a test
        // can compare the whole of it.
        engine->onEngineMessage = [this](const std::string& caption, const std::string& text) {
            boxes.push_back(caption + ": " + text);
        };
        program = std::make_unique<Program>(std::move(parts));
        // No box is ever shown, so no test waits for an answer. A question is answered Yes, which
        // sends the program down the path of consent: after a lost JACK server, for example, MIDI
        // Configure opens.
        program->Host().SetBoxHandler([this](BoxKind kind, const std::string& text) {
            boxes.push_back(text);
            return kind == BoxKind::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        });
    }

    // The order matters. The window goes first, unless a test has already destroyed it, and then
    // the program is deleted by hand. Left to the compiler, settings_ would go before the program,
    // being declared after it, and the program would be left with a pointer to a deleted object.
    ~EngineProgram() {
        if (program->Frame() && !program->Frame()->IsDestroyed()) program->Frame()->Destroy();
        program.reset();
        ProgramOptions() = Settings{};
        SettingsDirty() = false;
    }

    // For tests of the start itself: the result and the boxes are what counts. Neither the virtual
    // clock nor the recording wrappers are put in place, so Seen() says nothing about such a
    // program.
    bool StartWithoutSong() {
        StartupOptions options;
        options.showLogo = false;
        return program->Start(options);
    }

    // Starts with a song of `tracks` tracks and `measures` measures, under the virtual clock,
    // with the calls the tests look at in front of the engine.
    bool Start(int tracks = 2, int measures = 8) {
        if (!WriteMeasuresSong(songPath, tracks, measures)) return false;
        StartupOptions options;
        options.showLogo = false;
        options.songFile = songPath;
        // The binding is absent when the library could not be bound, so it is checked before it is
        // used below.
        if (!program->Start(options) || !engine->Binding()) return false;
        EngineBinding& binding = *engine->Binding();
        if (!test.Bind(binding)) return false;
        // From here the engine's time moves when a test advances it, which makes positions and
        // times repeatable. It is set 1000 ahead of the present reading, so the switch does not
        // take the clock backwards.
        test.UseVirtualClock(test.Now() + 1000);
        // Drops whatever the start has already sent, so that the outputs hold what the test itself
        // causes.
        test.LoopbackClear();
        // The record is emptied before the real exports are stored in it; the other way round this
        // line would wipe them out and the wrappers would have nothing to forward to.
        Seen() = Calls{};
        EngineApi& api = ReplaceableApi(binding);
        // A copy, not a reference, and made before the entries are replaced. With the wrappers
        // already in the table, each would find itself under its own name and call itself without
        // end.
        Seen().real = api;
        // The entries are plain function pointers, so the replacements must have exactly the
        // signature of the export and cannot be lambdas that capture anything.
        api.exports.X43 = &SeenSetTempo;
        api.exports.X38 = &SeenTrackCommand;
        api.exports.X22 = &SeenSetOption;
        api.exports.X12 = &SeenConfigDialogMessage;
        api.exports.X48 = &SeenNextNotification;
        return true;
    }

    // Frame, Toolbar and Player follow pointers without checking them, so they are for use after a
    // start that succeeded.
    CXFrame& Frame() { return *program->Frame(); }
    CXToolBar& Toolbar() { return *engine->Toolbar(); }
    cx::Transport& Player() { return *engine->Toolbar()->Transport(); }
    Song& CurrentSong() { return program->CurrentSong(); }

    // Lets the engine's clock run, and the program serve what it posted.
    void Advance(uint32_t milliseconds) {
        // The time is cut into slices of 10 ms, with the events served after each, so that
        // notifications are handled close to the moment they belong to and not in one heap at the
        // end. Times are rounded up to a full slice: 25 would run 30 ms.
        for (uint32_t done = 0; done < milliseconds; done += 10) {
            test.Advance(10);
            QCoreApplication::processEvents();
        }
        // The idle step comes after the last slice, so the fields are brought up to the final
        // position before the test reads them.
        Toolbar().IdleStep();
    }

    // Counts the notes started on one output. It looks at no more than 4096 messages in one call.
    size_t NotesSent(int16_t output) {
        std::vector<TbSentMessage> sent(4096);
        // LoopbackRead returns how many messages it wrote, and the buffer is cut to that, so the
        // untouched rest is not counted.
        sent.resize(test.LoopbackRead(output, sent.data(), sent.size()));
        size_t notes = 0;
        // Short messages have length 0 and carry the status in the low byte, then the note, then
        // the velocity: 0x643D91 is note 61 at velocity 100 on the channel numbered 1. A note-on
        // with velocity 0 means note off in MIDI and is left out.
        for (const TbSentMessage& m : sent)
            if (m.length == 0 && (m.message & 0xF0) == 0x90 && (m.message >> 16 & 0x7F) != 0)
                ++notes;
        return notes;
    }

    std::string songPath;
    std::vector<std::string> boxes;
    DesktopEngine* engine = nullptr;
    std::unique_ptr<Program> program;
    EngineTestExports test;

  private:
    // Each program has a folder of its own, which is removed with the object, so neither settings
    // nor songs carry over between tests.
    QTemporaryDir folder_;
    std::unique_ptr<ProfileFile> settings_;
};

QString Caption(CXToolBar& toolbar, int id) {
    return toolbar.Button(id)->Caption();
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// The top arrow of a toolbar spin steps up, the bottom one down.
void Spin(CXToolBar& toolbar, int id, bool up) {
    // The spin is one widget with two halves, so the direction is a matter of where the mouse
    // lands: on a height of 20, y is 5 for up and 15 for down. Both points keep well away from the
    // middle line.
    CXSpinButton* spin = toolbar.Spin(id);
    const QPoint at(spin->width() / 2, up ? spin->height() / 4 : spin->height() * 3 / 4);
    QTest::mousePress(spin, Qt::LeftButton, {}, at);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, at);
}

// Selecting everything first makes the typing replace the old text instead of adding to it. Return
// confirms the field, and that is the moment the value is taken over.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot named before that ending. Each test builds its own EngineProgram, so the tests do
// not depend on their order.
class ToolbarTest : public QObject {
    Q_OBJECT

  private slots:
    void AnEngineThatCannotBeBoundEndsStartUp() {
        EngineProgram program("D0," + kLoopbackA, "/nonexistent/folder/libtonebus.so");
        QVERIFY(!program.StartWithoutSong());
        // The comparison covers the whole list, so it also proves that no second box follows. The
        // folder named in the text is the one of the path that was given.
        QCOMPARE(
            program.boxes,
            std::vector<std::string>{
                "An incompatible version of libtonebus.so has been loaded.  Please ensure there "
                "is only one copy of this file in the /nonexistent/folder directory, and "
                "nowhere else."});
    }

    void AConfigurationWithoutDevicesIsReportedAndStartUpGoesOn() {
        EngineProgram program("D0,0");
        QVERIFY(program.StartWithoutSong());
        QCOMPARE(program.boxes, std::vector<std::string>{
                                    "An error occured configuring your MIDI devices.  Please run "
                                    "the MIDI Configure command and select the devices to use."});
        // Both are consequences of going on without devices: the settings are marked as changed,
        // and the transport has no port to play on.
        QVERIFY(SettingsDirty());
        QCOMPARE(program.Player().ConfiguredPorts(), 0);
    }

    // Saved devices that are not here are named; with none left the synthesizer plays, and the
    // saved configuration is what is written back, so that the devices are used when they return.
    void MissingDevicesAreToldAndTheSynthesizerStandsIn() {
        {
            // The two cases stand in blocks of their own so that the first program is destroyed,
            // and the shared options are reset, before the second one is made.
            EngineProgram program("D0,4321");
            QVERIFY(program.StartWithoutSong());
            QCOMPARE(program.boxes,
                     std::vector<std::string>{
                         "The MIDI devices of the saved configuration are not here, so the "
                         "built-in synthesizer plays instead.  Connect them and start Cantabrix "
                         "Professional again, or choose the devices to use in MIDI Configure."});
            // The synthesizer takes the only port, port 0, whose name is read back from the engine
            // itself and not from the program's texts.
            QCOMPARE(program.engine->ConfiguredPorts(), 1);
            char name[40] = {};
            program.engine->Binding()->Api().PortName(0, name, sizeof name);
            QCOMPARE(std::string(name), std::string("Cantabrix GM Synth"));
            // The configuration still names the missing device, and the settings count as
            // unchanged, so the synthesizer is not saved in its place.
            QCOMPARE(program.engine->CurrentConfig(), std::string("D0,4321"));
            QVERIFY(!SettingsDirty());
        }
        {
            EngineProgram program("D0," + kLoopbackA + ",4321");
            QVERIFY(program.StartWithoutSong());
            QCOMPARE(program.boxes.size(), size_t{1});
            // A position of 0 means the text begins with these words. One device of the two is
            // present here, so the synthesizer is not added and the count of ports stays at 1.
            QVERIFY(program.boxes[0].find("Only 1 of the 2 MIDI output ports") == 0);
            QCOMPARE(program.engine->ConfiguredPorts(), 1);
        }
    }

    void TheMeterShowsThePositionAndNothingWithoutASong() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start(2, 8));  // 32 beats
        CXFrame& frame = program.Frame();
        QCOMPARE(frame.Meter()->PercentText(), QString("0%"));
        // The song has 32 beats, or 3840 ticks. The position is given as a notification, the way
        // the parts of the program tell each other, and 1920 of 3840 is 50%.
        Notify(frame.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 16 * 120));
        QCOMPARE(frame.Meter()->PercentText(), QString("50%"));
        // The position may stand after the end, in the measure after the last: a full meter.
        Notify(frame.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 40 * 120));
        QCOMPARE(frame.Meter()->PercentText(), QString("100%"));
        // An empty song has no length to divide by, so this also covers the case of zero.
        frame.Command(CmdNew);
        QCOMPARE(frame.CurrentSong().trackCount, 0);
        QCOMPARE(frame.Meter()->PercentText(), QString("0%"));
    }

    void TooltipsSayWhatTheButtonsDo() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        CXToolBar& toolbar = program.Toolbar();
        QCOMPARE(toolbar.Button(kTbPlay)->toolTip(),
                 QString("Play the song from the song position"));
        // Just the first 22 characters are compared; the rest of this text is not covered here.
        QCOMPARE(toolbar.Button(kTbSpeed)->toolTip().left(22), QString("Go forward to where pl"));
        QCOMPARE(toolbar.Button(kTbFileOpen)->toolTip(), QString("Open an existing song"));
        QCOMPARE(toolbar.Button(kTbFileSaveAs)->toolTip(),
                 QString("Save the song under a new name"));
        QCOMPARE(toolbar.Button(kTbHelp)->toolTip(), QString("View the index for the help"));
        // The caption is changed without playing, which shows that the tooltip follows the caption
        // and not the state of the transport.
        toolbar.Button(kTbPlay)->SetCaption(QStringLiteral("Stop"));
        QCOMPARE(toolbar.Button(kTbPlay)->toolTip(), QString("Stop playing or recording"));
    }

    void ButtonsAndTimeFollowTheTransport() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        CXToolBar& toolbar = program.Toolbar();
        CXFrame& frame = program.Frame();
        QCOMPARE(Caption(toolbar, kTbPlay), QString("Play"));
        // The state before the first press. The checks after Stop compare the caption and the time
        // with these same values.
        QCOMPARE(toolbar.Status(kTbTime)->Text(), QString("0:00:00.000"));
        QCOMPARE(toolbar.Status(kTbTrack)->Text(), QString("0:Conductor"));
        QCOMPARE(toolbar.Edit(kTbTempo)->text(), QString("120"));
        QCOMPARE(frame.SyncBox()->Text(), QString("Internal"));

        Click(toolbar.Button(kTbPlay));
        QCOMPARE(Caption(toolbar, kTbPlay), QString("Stop"));
        // These commands would disturb the song that is playing, so they must be out of reach
        // until Stop.
        for (const int id : {kTbRecord, kTbFileOpen, kTbFileSaveAs})
            QVERIFY(!toolbar.Button(id)->isEnabled());
        QVERIFY(frame.SongPlaying());
        QVERIFY(frame.MidiBusy());

        // The speed button names the speed its next press gives.
        for (const char* next : {"Ff4", "Ff1", "Ff2"}) {
            // The caption is one step ahead of the speed. The first press gives 2 and offers 4,
            // the second gives 4 and offers 1, the third gives 1 and offers 2. After three presses
            // the song runs at normal speed again, which the times below rely on.
            Click(toolbar.Button(kTbSpeed));
            QCOMPARE(Caption(toolbar, kTbSpeed), QString(next));
        }

        // Four beats and a little at 120 beats a minute; the position shown is what has sounded.
        program.Advance(2100);
        const uint32_t position = program.Player().SongPosition();
        // A beat lasts 500 ms, so 2100 ms come to 2100 * 120 / 500 = 504 ticks at most. What has
        // sounded may lag a little behind the clock, but the four full beats, 480 ticks, must be
        // through.
        QVERIFY2(position >= 4 * 120 && position <= 2100 * 120 / 500,
                 std::to_string(position).c_str());
        QCOMPARE(toolbar.Edit(kTbPosition)->text(),
                 QString::fromStdString(
                     FormatTime(program.CurrentSong(), static_cast<int32_t>(position), true)));
        QVERIFY(toolbar.Edit(kTbPosition)->text().startsWith("2.1:"));
        QCOMPARE(toolbar.Status(kTbTime)->Text(), QString("0:00:02.100"));
        QCOMPARE(frame.TimeSigBox()->Text(), QString("4/4"));
        // Two tracks with a note on each of the four beats make 8. More may have been sent
        // already, so this is a lower limit.
        QVERIFY(program.NotesSent(0) >= 2 * 4);

        auto* songView = qobject_cast<CXSongView*>(frame.Child(EditorWindow::SongView));
        QVERIFY(songView && songView->Grid().MarkerMeasure() >= 0);
        Click(toolbar.Button(kTbPlay));  // Stop
        // Gives the stop time to take effect and its notifications time to be served before the
        // toolbar is read.
        program.Advance(20);
        QCOMPARE(Caption(toolbar, kTbPlay), QString("Play"));
        // Back at the play start, the time of the stop goes with the position, and the Song
        // View's marker of the playing measure is gone.
        QCOMPARE(toolbar.Edit(kTbPosition)->text(), QString("1.1:000"));
        QCOMPARE(toolbar.Status(kTbTime)->Text(), QString("0:00:00.000"));
        QCOMPARE(songView->Grid().MarkerMeasure(), -1);
        for (const int id : {kTbRecord, kTbFileOpen, kTbFileSaveAs, kTbSpeed})
            QVERIFY(toolbar.Button(id)->isEnabled());
        QVERIFY(!frame.SongPlaying());
        QVERIFY(!frame.MidiBusy());
        // Playing and stopping must pass without any message, which the handler would otherwise
        // have kept here.
        QVERIFY(program.boxes.empty());
    }

    void WaitingForAnExternalStartShowsWaiting() {
        // Waiting for MIDI Start needs an input to hear it on.
        EngineProgram program("D" + kLoopbackIn + "," + kLoopbackA);
        QVERIFY(program.Start());
        // Set after Start and before Play: it makes Play wait for the start from outside instead
        // of beginning at once.
        ProgramOptions().realTime = 1;
        CXToolBar& toolbar = program.Toolbar();
        Click(toolbar.Button(kTbPlay));
        QCOMPARE(toolbar.Status(kTbTime)->Text(), QString("Waiting..."));
        QVERIFY(!toolbar.Button(kTbSpeed)->isEnabled());
        // The clock moves on by 300 ms, yet no start message comes in, so the toolbar has to go on
        // waiting and show no running time.
        program.Advance(300);
        QCOMPARE(toolbar.Status(kTbTime)->Text(), QString("Waiting..."));
        // Stop must also end a wait that never became playing, and bring the speed button and the
        // time back to their resting state.
        program.program->Frame()->Command(CmdStop);
        program.Advance(20);
        QVERIFY(toolbar.Button(kTbSpeed)->isEnabled());
        QCOMPARE(Caption(toolbar, kTbSpeed), QString("Ff2"));
        QCOMPARE(toolbar.Status(kTbTime)->Text(), QString("0:00:00.000"));
    }

    void TheTempoFieldSetsTheEngineTempoOnlyWhilePlaying() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        CXToolBar& toolbar = program.Toolbar();
        QLineEdit* tempo = toolbar.Edit(kTbTempo);

        // While stopped, the typed tempo is kept in the transport and no call reaches the engine.
        Type(tempo, "90");
        QVERIFY(Seen().tempos.empty());
        QCOMPARE(program.Player().ToolbarTempo(), 90);

        Click(toolbar.Button(kTbPlay));
        // Starting to play may set a tempo of its own. The record is cleared so that the
        // comparison below sees nothing but the three edits.
        Seen().tempos.clear();
        Type(tempo, "150");
        Spin(toolbar, kTbTempoSpin, true);
        Type(tempo, "400");  // beyond the range: the fastest tempo
        QCOMPARE(tempo->text(), QString("350"));
        // The engine is given microseconds per beat, in whole numbers: 150 gives 400000, the
        // spin's step to 151 gives 397350, and 400, held to 350, gives 171428.
        QCOMPARE(Seen().tempos,
                 (std::vector<int32_t>{60000000 / 150, 60000000 / 151, 60000000 / 350}));
        // The changes made while playing are for the engine alone; the 90 typed before playing is
        // still the transport's own tempo.
        QCOMPARE(program.Player().ToolbarTempo(), 90);
        program.program->Frame()->Command(CmdStop);
        program.Advance(20);
    }

    void FromAndToSpinByMeasuresAndNeverCross_data() {
        QTest::addColumn<uint32_t>("from");
        QTest::addColumn<uint32_t>("to");
        QTest::addColumn<int>("spin");
        QTest::addColumn<bool>("up");
        QTest::addColumn<uint32_t>("newFrom");
        QTest::addColumn<uint32_t>("newTo");
        const uint32_t m = kMeasure;
        const uint32_t last = 9998 * m;  // the start of measure 9999
        // The unary plus turns the control's enumerator into an int. The column is declared as
        // int, and Qt Test insists that each value has exactly the type of its column.
        QTest::newRow("from up to the next measure")
            << 0u << kOpenEnd << +kTbFromSpin << true << m << kOpenEnd;
        // From 500 the step goes to 960, the next start of a measure, and not to 980: a spin lands
        // on a boundary and does not keep the offset inside the measure.
        QTest::newRow("from up from inside a measure")
            << m + 20 << kOpenEnd << +kTbFromSpin << true << 2 * m << kOpenEnd;
        // From goes from 960 to 1440 and would pass To, which is therefore taken along to the same
        // place.
        QTest::newRow("from up past to moves to")
            << 2 * m << 2 * m << +kTbFromSpin << true << 3 * m << 3 * m;
        QTest::newRow("from down stops at 0") << 0u << m << +kTbFromSpin << false << 0u << m;
        QTest::newRow("to down below from moves from")
            << 2 * m << 2 * m << +kTbToSpin << false << m << m;
        // The start of measure 9999 is the last fixed value To can have; one step more makes it
        // open. The next row goes the same way back.
        QTest::newRow("to up past the last measure is the open end")
            << 0u << last << +kTbToSpin << true << 0u << kOpenEnd;
        QTest::newRow("to down from the open end")
            << 0u << kOpenEnd << +kTbToSpin << false << 0u << last;
    }
    void FromAndToSpinByMeasuresAndNeverCross() {
        QFETCH(uint32_t, from);
        QFETCH(uint32_t, to);
        QFETCH(int, spin);
        QFETCH(bool, up);
        RecordingTarget songView;  // outlives the program, which relays to it
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        // The recorder takes the Song View's place in the relay, so it receives exactly what that
        // window would be told.
        program.Frame().Relay().SetTarget(RelaySlot::SongView, &songView);
        Song& song = program.CurrentSong();
        // Both ends are written directly, without a notification, so the one counted below can
        // come from nothing but the spin.
        song.fromTime = from;
        song.toTime = to;
        Spin(program.Toolbar(), spin, up);
        QTEST(song.fromTime, "newFrom");
        QTEST(song.toTime, "newTo");
        // One notification is enough even in the rows where both ends move, since FromTo speaks
        // for the pair.
        QCOMPARE(songView.received.size(), size_t{1});
        QVERIFY(songView.received[0].kind == ChangeKind::FromTo);
        QCOMPARE(
            program.Toolbar().Edit(kTbFrom)->text(),
            QString::fromStdString(FormatTime(song, static_cast<int32_t>(song.fromTime), true)));
    }

    void TypedFromAndToMoveTheOtherWhenTheyCross() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        CXToolBar& toolbar = program.Toolbar();
        Song& song = program.CurrentSong();
        // The field takes measure, beat and tick counted from 1.1:000, so measure 3 starts at 2 *
        // 480 = 960.
        Type(toolbar.Edit(kTbTo), "3.1:000");
        QCOMPARE(song.toTime, 2 * kMeasure);
        // From goes to 1920, past the To of 960, so To is pulled up to it. The later entry of 480
        // for To pulls From back in the same way: the value typed last wins.
        Type(toolbar.Edit(kTbFrom), "5.1:000");
        QCOMPARE(song.fromTime, 4 * kMeasure);
        QCOMPARE(song.toTime, 4 * kMeasure);
        QCOMPARE(toolbar.Edit(kTbTo)->text(), QString("5.1:000"));
        Type(toolbar.Edit(kTbTo), "2.1:000");
        QCOMPARE(song.fromTime, kMeasure);

        // Set From and Set To take the song position.
        Notify(program.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 3 * kMeasure));
        // To is set first, to 1440. From then moves up to the same place, and since equal ends do
        // not count as crossing, To has no need to move.
        program.Frame().Command(CmdSetTo);
        QCOMPARE(song.toTime, 3 * kMeasure);
        program.Frame().Command(CmdSetFrom);
        QCOMPARE(song.fromTime, 3 * kMeasure);
    }

    void CtrlZInAFieldUndoesTheSongUnlessTheFieldIsBeingEdited() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        program.Frame().activateWindow();
        // Keyboard focus and the handling of shortcuts depend on the active window, so the test
        // waits for it before it sends any key.
        QVERIFY(QTest::qWaitForWindowActive(&program.Frame()));
        Song& song = program.CurrentSong();
        QLineEdit* from = program.Toolbar().Edit(kTbFrom);
        const uint32_t notes = song.tracks[1].noteCount;
        // Clears track 1 over its whole length. This gives the song one change to undo, and the
        // number of notes shows plainly whether the undo happened.
        ClearSection(song, {1}, 0, kOpenEnd);
        QCOMPARE(song.tracks[1].noteCount, 0u);
        // Typed and not yet confirmed, the field takes its typing back and the song stays.
        from->setFocus();
        // The text before typing, to be compared later: the first Ctrl+Z has to bring exactly this
        // back.
        const QString shown = from->text();
        from->selectAll();
        QTest::keyClicks(from, QStringLiteral("3"));
        QTest::keyClick(from, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(from->text(), shown);
        QCOMPARE(song.tracks[1].noteCount, 0u);
        // Nothing typed: the song's Undo.
        QTest::keyClick(from, Qt::Key_Z, Qt::ControlModifier);
        // The same key now restores the notes, because the first press left the field with nothing
        // of its own to take back.
        QCOMPARE(song.tracks[1].noteCount, notes);
        QCOMPARE(from->text(), shown);
        // Typed and confirmed with Enter: the typing is done with, and the key is the song's.
        ClearSection(song, {1}, 0, kOpenEnd);
        Type(from, QStringLiteral("2.1:000"));
        QCOMPARE(song.fromTime, kMeasure);
        QTest::keyClick(from, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(song.tracks[1].noteCount, notes);
        // Undo brings back the cleared notes but leaves From at the confirmed 480: the confirmed
        // field is not part of what this key takes back.
        QCOMPARE(song.fromTime, kMeasure);
    }

    void TheTrackSpinChoosesTheCurrentTrack() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start(2));  // the conductor and two more
        CXToolBar& toolbar = program.Toolbar();
        Spin(toolbar, kTbTrackSpin, true);
        QCOMPARE(program.CurrentSong().currentTrack, 1);
        QCOMPARE(toolbar.Status(kTbTrack)->Text(), QString("1:Track 1"));
        // Up to the empty slot after the last track, and no further.
        for (int press = 0; press < 3; ++press) Spin(toolbar, kTbTrackSpin, true);
        // From track 1 the three presses reach 2 and 3 and then stay there. Index 3 is one past
        // the last track of this song, which has a number but no name.
        QCOMPARE(program.CurrentSong().currentTrack, 3);
        QCOMPARE(toolbar.Status(kTbTrack)->Text(), QString("3:"));
        Spin(toolbar, kTbTrackSpin, false);
        QCOMPARE(program.CurrentSong().currentTrack, 2);

        // A change of a track refreshes the current one's text.
        program.CurrentSong().tracks[2].name = "Bass";
        Notify(program.CurrentSong(), SongChange::ForTrack(ChangeKind::TrackChanged, 2));
        QCOMPARE(toolbar.Status(kTbTrack)->Text(), QString("2: Bass"));

        // The track's panel takes the room the line of From, To and Tempo leaves beside it,
        // so a name of common length is not cut short beside empty space.
        const QRect track = toolbar.Status(kTbTrack)->geometry();
        const QRect spin = toolbar.Spin(kTbTrackSpin)->geometry();
        const QRect tempo = toolbar.Spin(kTbTempoSpin)->geometry();
        // The spin lies inside the rectangle of the track's panel, and its right edge is flush
        // with the tempo's spin on the other line, which ties the width of the panel to that line.
        QVERIFY(spin.left() < track.right());
        QCOMPARE(spin.right(), tempo.right());
    }

    void TheCurrentTrackNameReadsAsInTheTrackList() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start(2));
        CXToolBar& toolbar = program.Toolbar();
        Spin(toolbar, kTbTrackSpin, true);
        for (const cx::text_cases::SongTextCase& c : cx::text_cases::kSongTextCases) {
            // Each case sets the encoding before the bytes are stored, because the same bytes read
            // differently under another setting. The expected text is held in UTF-8.
            ProgramOptions().textEncoding = static_cast<uint16_t>(c.setting);
            program.CurrentSong().tracks[1].name = c.bytes;
            Notify(program.CurrentSong(), SongChange::ForTrack(ChangeKind::TrackChanged, 1));
            QCOMPARE(toolbar.Status(kTbTrack)->Text(), "1: " + QString::fromUtf8(c.shown));
        }
        ProgramOptions().textEncoding = 0;
    }

    void ThePositionSpinsByMeasuresWithinTheSong() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start(1, 8));
        CXToolBar& toolbar = program.Toolbar();
        // The last note starts at beat 31 of 32, counted from 0, and lasts one beat, so the song
        // ends at 3840, exactly 8 measures.
        const uint32_t end = SongLength(program.CurrentSong());
        QCOMPARE(end, 8 * kMeasure);
        Notify(program.CurrentSong(),
               SongChange::ForTime(ChangeKind::Position, 7 * kMeasure + 100));
        // From 3460, inside the last measure, the step goes to 3840. A second press changes
        // nothing, because the end of the song is the limit.
        Spin(toolbar, kTbPositionSpin, true);
        QCOMPARE(program.Player().SongPosition(), end);
        Spin(toolbar, kTbPositionSpin, true);
        QCOMPARE(program.Player().SongPosition(), end);
        QCOMPARE(toolbar.Edit(kTbPosition)->text(), QString("9.1:000"));
        // Down from the end at 3840 leads to 3360, the start of the last measure. From inside a
        // measure, as with 100 below, the first step goes to that measure's own start.
        Spin(toolbar, kTbPositionSpin, false);
        QCOMPARE(program.Player().SongPosition(), 7 * kMeasure);
        Notify(program.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 100));
        Spin(toolbar, kTbPositionSpin, false);
        QCOMPARE(program.Player().SongPosition(), 0u);

        // A typed position is held to the song's end.
        Type(toolbar.Edit(kTbPosition), "3.2:000");
        QCOMPARE(program.Player().SongPosition(), 2 * kMeasure + 120);
        // Measure 99 lies far beyond the 8 measures, so the position is held to 3840 and the entry
        // is not refused.
        Type(toolbar.Edit(kTbPosition), "99.1:000");
        QCOMPARE(program.Player().SongPosition(), end);

        // While playing the spin does nothing and the field only shows where the song is.
        Notify(program.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 0));
        // The virtual clock is not advanced here, so the song stands at 0 while it counts as
        // playing. If the position moved, the spin or the field would have caused it. The typed
        // text is replaced by the true position again.
        Click(toolbar.Button(kTbPlay));
        Spin(toolbar, kTbPositionSpin, true);
        Type(toolbar.Edit(kTbPosition), "5.1:000");
        QCOMPARE(program.Player().SongPosition(), 0u);
        QCOMPARE(toolbar.Edit(kTbPosition)->text(), QString("1.1:000"));
        program.Frame().Command(CmdStop);
        program.Advance(20);
    }

    void NotificationsFromAnotherThreadArePumpedOnTheUserInterfaceThread() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        Click(program.Toolbar().Button(kTbPlay));
        // Serves what pressing Play has posted, so that the record cleared in the next line stays
        // empty until the clock has run.
        QCoreApplication::processEvents();
        Seen().fetchThreads.clear();
        // The clock runs on a thread of its own, and the engine's delivery thread says that the
        // program changes it played are waiting; nothing is fetched meanwhile.
        std::thread clock([&] { program.test.Advance(2100); });
        // The clock has finished its 2100 ms before the test goes on. It is moved through the test
        // exports and not through the program's Advance, which would serve events and spoil the
        // point of the test.
        clock.join();
        // The engine's delivery thread works in real time, so the test waits for it, for about 2
        // seconds at the least before giving up. Sleeping serves no events, so the notifications
        // stay where they are.
        for (int waited = 0; waited < 2000 && !program.Player().NotificationsPending(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(program.Player().NotificationsPending());
        QVERIFY(Seen().fetchThreads.empty());
        // The first index is the port and the second the channel; track 1 plays on channel 1. The
        // program is in the low byte and is still that of the first measure.
        QCOMPARE(program.Player().CurrentPatches()[0][1] & 0xFF, 0);
        // The event loop of this thread is what finally fetches the waiting notifications, and the
        // thread ids recorded by the wrapper prove it.
        QCoreApplication::processEvents();
        QVERIFY(!Seen().fetchThreads.empty());
        for (const std::thread::id id : Seen().fetchThreads)
            QCOMPARE(id, std::this_thread::get_id());
        // The program change of the second measure reached the patch display.
        QCOMPARE(program.Player().CurrentPatches()[0][1] & 0xFF, 1);
        program.Frame().Command(CmdStop);
        program.Advance(20);
    }

    void ARecordingEndsInTheRecordDialog_data() {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<uint32_t>("start");
        QTest::addColumn<bool>("autoRewind");
        QTest::newRow("kept in a new track") << false << 0u << true;
        QTest::newRow("recorded again") << true << 0u << true;
        // Retry records from where the take started, whether or not the stop rewound there.
        QTest::newRow("again from 2.1:000, rewound") << true << kMeasure << true;
        QTest::newRow("again from 2.1:000, not rewound") << true << kMeasure << false;
    }

    void ARecordingEndsInTheRecordDialog() {
        QFETCH(bool, retry);
        QFETCH(uint32_t, start);
        QFETCH(bool, autoRewind);
        EngineProgram program("D" + kLoopbackIn + "," + kLoopbackA);
        QVERIFY(program.Start());
        // The option is set after the program has started, since the constructor puts all options
        // back to their defaults.
        ProgramOptions().aRewind = autoRewind ? 1 : 0;
        Song& song = program.CurrentSong();
        const int tracks = song.trackCount;
        CXFrame& frame = program.Frame();
        // The take begins at the song position, so the position is set first. For the later rows
        // it is 480, the start of the second measure.
        Notify(frame.CurrentSong(), SongChange::ForTime(ChangeKind::Position, start));
        frame.Command(CmdRecord);
        QCOMPARE(program.Player().PlayStart(), start);
        QVERIFY(program.Player().Recording());
        program.Advance(500);
        // The status is in the low byte, then the note, then the velocity: note 64 at velocity
        // 100. The release follows 100 ms later, and the pair makes the single event that the
        // summary counts.
        program.test.LoopbackFeed(0x90 | 64 << 8 | 100 << 16);
        program.Advance(100);
        program.test.LoopbackFeed(0x80 | 64 << 8);
        program.Advance(100);
        // The dialog is modal: it is answered from inside its own loop.
        QString summary;
        // Stop does not return until the dialog is closed, so the answer has to come from a timer
        // that fires inside the dialog's own loop.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CXRecordResults*>(QApplication::activeModalWidget());
            // The timer starts before the dialog exists and tries again every 10 ms until it is
            // there. It is then stopped before anything is clicked, so the dialog is answered
            // once.
            if (!dialog) return;
            answer.stop();
            summary = qobject_cast<QLabel*>(dialog->Control(kRecSummary))->text();
            auto* destination = qobject_cast<QComboBox*>(dialog->Control(kRecDestination));
            // The last entry of the list is the new track, as the count of tracks shows after Ok.
            destination->setCurrentIndex(destination->count() - 1);
            Click(dialog->Control(retry ? kRecRetry : kRecOk));
        });
        answer.start(10);
        frame.Command(CmdStop);
        program.Advance(100);
        // The timer is stopped nowhere but in the answer, so an idle timer proves that the dialog
        // really appeared.
        QVERIFY(!answer.isActive());
        QVERIFY(summary.startsWith(QStringLiteral("1 events were recorded, starting at ")));
        if (retry) {
            // Retry keeps nothing of the first take and is recording again, from the same start,
            // by the time Stop returns.
            QCOMPARE(song.trackCount, tracks);
            QVERIFY(program.Player().Recording());
            QCOMPARE(program.Player().PlayStart(), start);
            // The second take has no notes, and the timer no longer runs. This Stop has to end
            // without a dialog, or the test would be left waiting in it.
            frame.Command(CmdStop);
            program.Advance(100);
            return;
        }
        QCOMPARE(song.trackCount, tracks + 1);
        // Tracks are numbered from 0, so the old count is the index of the one that was added.
        const Track& kept = song.tracks[static_cast<size_t>(tracks)];
        QCOMPARE(kept.noteCount, 1u);
        // Half a second at 120 beats a minute, less the count-in of a 24th of a beat.
        QCOMPARE(kept.noteData()[0].time, 120u - 5u);
        QCOMPARE(kept.noteData()[0].data1, uint8_t{64});
    }

    void MuteAndResetReachTheTransport() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        frame.Command(CmdReset);
        // Reset is recognised by its call of SetOption with 20 and 0. It may set other options
        // too, so the pair is searched for and the whole list is not compared.
        QVERIFY(std::find(Seen().options.begin(), Seen().options.end(),
                          std::array<int32_t, 2>{20, 0}) != Seen().options.end());
        frame.Command(CmdPlay);
        // Playing may have sent track commands already; from here on just the muting is recorded.
        Seen().tracks.clear();
        program.CurrentSong().tracks[1].muted = true;
        // As the Track List sends it: the track in the high half.
        frame.Router().Execute(CmdMuteTrack, intptr_t{1} << 16);
        // Muting track 1 must result in exactly one call, command 14 for track 1 with the value
        // 255.
        QCOMPARE(Seen().tracks, (std::vector<std::array<int32_t, 3>>{{14, 1, 255}}));
        Seen().options.clear();
        frame.Command(CmdReset);  // refused while playing
        QVERIFY(Seen().options.empty());
        frame.Command(CmdStop);
        program.Advance(20);
    }

    // Reset takes its strings from the same files as the patch sets: here the user's own
    // settings.ini in the configuration folder.
    void ResetSendsTheStringsOfTheUsersSettingsFile() {
        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkpath("cantabrix"));
        QFile file(config.filePath("cantabrix/settings.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Reset Strings]\nChannelReset=B0 79 00\n");
        file.close();
        // The variable belongs to the whole process, so it is put back by a destructor. That also
        // works when a failed QVERIFY returns from the middle of the test.
        struct ConfigHome {
            explicit ConfigHome(const QString& path)
                : old(qgetenv("XDG_CONFIG_HOME")),
                  had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
                qputenv("XDG_CONFIG_HOME", path.toUtf8());
            }
            ~ConfigHome() {
                // A variable that was not set is removed again, since an unset one is not the same
                // as one set to nothing.
                if (had)
                    qputenv("XDG_CONFIG_HOME", old);
                else
                    qunsetenv("XDG_CONFIG_HOME");
            }
            QByteArray old;
            bool had;
        } home(config.path());
        // Made after the variable has been changed, so that the program finds the file written
        // above. Being declared later, it is also gone before the old value returns.
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        program.Frame().Command(CmdReset);
        std::vector<TbSentMessage> sent(4096);
        sent.resize(program.test.LoopbackRead(0, sent.data(), sent.size()));
        std::vector<uint32_t> resets;
        // The mask drops the channel and keeps status, controller and value: on channel 3 the
        // message is 0x0079B3, masked 0x0079B0, and the low four bits then give the 3.
        for (const TbSentMessage& m : sent)
            if (m.length == 0 && (m.message & 0xFFFFF0) == 0x79B0)
                resets.push_back(m.message & 0x0F);
        // The string in the file names one channel, B0, but all 16 must receive it, once each and
        // in rising order from 0 to 15.
        std::vector<uint32_t> channels(16);
        std::iota(channels.begin(), channels.end(), 0u);
        QCOMPARE(resets, channels);
    }

    void MidiConfigureShowsTheEnginesDialogAndTakesItsConfiguration() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        QCOMPARE(program.Player().ConfiguredPorts(), 1);
        // Filled while the dialog is open and compared after it has closed, when a failed check
        // can end the test itself.
        QStringList outputs, afterAdd, available;
        bool addWasEnabled = false;
        // Runs inside the dialog's modal loop. A check that fails in here returns from the lambda
        // and not from the test, so the caller has to see to it that the dialog is closed.
        const auto script = [&](EngineConfigDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("MIDI Configure"));
            QListWidget* ports = dialog.List(TbDlgOutputPorts);
            QListWidget* free = dialog.List(TbDlgAvailablePorts);
            for (int i = 0; i < ports->count(); ++i) outputs << ports->item(i)->text();
            QVERIFY(!dialog.Button(TbDlgAdd)->isEnabled());
            const QList<QListWidgetItem*> b =
                free->findItems("Tonebus Loopback B", Qt::MatchExactly);
            QCOMPARE(b.size(), 1);
            b[0]->setSelected(true);
            // Lets the dialog deal with the selection before the state of Add is read; at the
            // start, with nothing selected, the button was disabled.
            QCoreApplication::processEvents();
            addWasEnabled = dialog.Button(TbDlgAdd)->isEnabled();
            Click(dialog.Button(TbDlgAdd));
            QCoreApplication::processEvents();
            for (int i = 0; i < ports->count(); ++i) afterAdd << ports->item(i)->text();
            // The free list is read after Add, to show that a device moves from one list to the
            // other and does not appear in both.
            for (int i = 0; i < free->count(); ++i) available << free->item(i)->text();
            QVERIFY(!dialog.Button(TbDlgAdd)->isEnabled());
            QComboBox* input = dialog.DropDown(TbDlgInputPort);
            QCOMPARE(input->currentText(), QString("<none>"));
            input->setFocus();
            QTest::keyClick(input, Qt::Key_Down);
            QCOMPARE(input->currentText(), QString("Tonebus Loopback In"));
            Click(dialog.Button(TbDlgOk));
        };
        program.engine->DialogHost()->onShown = [&](EngineConfigDialog& dialog) {
            script(dialog);
            if (!dialog.Closed()) dialog.reject();  // a failed step must not leave it open
        };
        program.Frame().Command(CmdConfigure);

        QCOMPARE(outputs, QStringList{" 1. Tonebus Loopback A"});
        QVERIFY(addWasEnabled);
        QCOMPARE(afterAdd, (QStringList{" 1. Tonebus Loopback A", " 2. Tonebus Loopback B"}));
        QVERIFY(!available.contains("Tonebus Loopback B"));
        // Every action went to the engine: the start, the selection, Add, the input and Ok.
        std::vector<intptr_t> messages;
        // Focus messages are left out, because they depend on how the windows pass the focus
        // around and not on what the user chose.
        for (const auto& call : Seen().dialog)
            if (call[0] != TbDlgFocus) messages.push_back(call[0]);
        QCOMPARE(messages, (std::vector<intptr_t>{TbDlgShown, TbDlgSelect, TbDlgCommand,
                                                  TbDlgSelect, TbDlgCommand}));
        // The input stands first and the outputs follow in the order of the list, so the added
        // device comes last and the one configured before keeps its place.
        QCOMPARE(ProgramOptions().config, "D" + kLoopbackIn + "," + kLoopbackA + "," + kLoopbackB);
        QVERIFY(SettingsDirty());
        QCOMPARE(program.Player().ConfiguredPorts(), 2);
        // The new devices are in use at once: two ports are configured and the transport holds the
        // engine, without a new start of the program.
        QVERIFY(program.Player().EngineClaimed());
        QVERIFY(program.boxes.empty());
    }

    // The engine reports a JACK server gone while the song plays: the toolbar stops, the status
    // line and a message say so, and answering Yes opens MIDI Configure.
    void ALostJackServerStopsPlayingAndOffersMidiConfigure() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        // This object is bound to the same engine as the one in EngineProgram and gives the test
        // the export that makes a device disappear.
        EngineTestExports test;
        QVERIFY(test.Bind(*program.engine->Binding()));
        const auto lose = test.LoopbackLose;
        QStringList configureShown;
        // The dialog opens while the box with the question is being answered. It is noted by its
        // title and closed without a change, or the test would stay in it.
        program.engine->DialogHost()->onShown = [&](EngineConfigDialog& dialog) {
            configureShown << dialog.windowTitle();
            dialog.reject();
        };
        program.Frame().Command(CmdPlay);
        program.Advance(100);
        QVERIFY(program.Player().Playing());
        QCOMPARE(Caption(program.Toolbar(), kTbPlay), QString("Stop"));

        lose(TbLostJackServer);
        // The loss is reported as a notification, so events must be served before the transport,
        // the toolbar and the status line can show it.
        program.Advance(50);
        QVERIFY(!program.Player().Playing());
        QCOMPARE(Caption(program.Toolbar(), kTbPlay), QString("Play"));
        QVERIFY(!program.Frame().SongPlaying());
        const QString said = "The JACK server has stopped; playing stopped.";
        QCOMPARE(program.Frame().StatusText(), said);
        // The message box carries the text of the status line with the question added, and it
        // appears once. The Yes comes from the handler set up in EngineProgram.
        QCOMPARE(program.boxes, std::vector<std::string>{said.toStdString() +
                                                         "  Open MIDI Configure to choose the "
                                                         "devices to play through?"});
        QCOMPARE(configureShown, QStringList{"MIDI Configure"});
        // Leaving MIDI Configure without a choice must still leave the transport holding the
        // engine.
        QVERIFY(program.Player().EngineClaimed());
    }

    void CancellingMidiConfigureKeepsTheDevices() {
        EngineProgram program("D0," + kLoopbackA);
        QVERIFY(program.Start());
        const auto script = [&](EngineConfigDialog& dialog) {
            // A double click adds the device, but Esc lets nothing of it count.
            QListWidget* free = dialog.List(TbDlgAvailablePorts);
            const QList<QListWidgetItem*> b =
                free->findItems("Tonebus Loopback B", Qt::MatchExactly);
            QCOMPARE(b.size(), 1);
            // As the desktop delivers a double click: a click, then the double click.
            const QPoint at = free->visualItemRect(b[0]).center();
            QTest::mouseClick(free->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(free->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(free->viewport(), Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
            // The double click did work, since the list holds two outputs while the dialog is
            // open. Without this check the test would also pass if nothing had been added at all.
            QCOMPARE(dialog.List(TbDlgOutputPorts)->count(), 2);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        program.engine->DialogHost()->onShown = [&](EngineConfigDialog& dialog) {
            script(dialog);
            // Esc has normally closed the dialog by now; this is for a script that ended early at
            // a failed check.
            if (!dialog.Closed()) dialog.reject();
        };
        program.Frame().Command(CmdConfigure);
        // Everything is as before the dialog: the same configuration, nothing to save, one port,
        // and the engine back with the transport.
        QCOMPARE(program.engine->CurrentConfig(), "D0," + kLoopbackA);
        QVERIFY(!SettingsDirty());
        QVERIFY(program.Player().EngineClaimed());
        QCOMPARE(program.Player().ConfiguredPorts(), 1);
    }
};

// Provides main with a QApplication, which the widgets need, and runs the slots. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(ToolbarTest)
#include "toolbar_test.moc"
