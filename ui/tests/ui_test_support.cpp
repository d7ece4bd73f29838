/*
 * Builds a whole Program on fakes so that a test can steer it and see what it did. The constructor
 * hands each fake over in Parts and keeps a plain pointer to it; the test then sets the fake's
 * answers or queues, calls Start, and reads back the trace, the message boxes or the settings
 * file. The options, the dirty flag and the clipboard are shared by the whole process, so each new
 * TestProgram resets them. The functions at the end make song files under a temporary host and
 * compute a device name's checksum.
 */
#include "ui/tests/ui_test_support.h"

#include <QDir>
#include <cstdlib>

#include "config/settings_file.h"
#include "files/smf_writer.h"
#include "song/clipboard.h"
#include "song/codec.h"
#include "song/testing/quiet_host.h"
#include "ui/app/program_options.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"

namespace cx::ui::testing {

int FakeEngine::Check() {
    if (trace_) trace_->push_back("engine: check");
    return checkResult;
}

// configuredWith keeps the last text asked for, even a refused one. config_ follows only on result
// 0, so after a failure CurrentConfig still gives the earlier text.
int FakeEngine::Configure(const std::string& config) {
    if (trace_) trace_->push_back("engine: configure");
    configuredWith = config;
    if (configureResult == 0) config_ = config;
    return configureResult;
}

void FakeEngine::Close() {
    if (trace_) trace_->push_back("engine: close");
}

// The title is noted before the queue is looked at, so a question without a prepared answer still
// shows in asked. Names are used up front to back; an empty queue gives an empty name.
std::string ScriptedDialogs::OpenFileName(QWidget*, const QString& title,
                                          const std::string& start) {
    asked.push_back(title.toStdString());
    openStarts.push_back(start);
    if (openNames.empty()) return {};
    std::string name = openNames.front();
    openNames.pop_front();
    return name;
}

std::string ScriptedDialogs::SaveFileName(QWidget*, const QString& title, const std::string&) {
    asked.push_back(title.toStdString());
    if (saveNames.empty()) return {};
    std::string name = saveNames.front();
    saveNames.pop_front();
    return name;
}

FrameDialogs::SaveChoice ScriptedDialogs::AskSaveChanges(QWidget*, const QString& songName) {
    asked.push_back("save changes to " + songName.toStdString());
    // With no answer prepared the choice is Cancel, so a test that expects Save or Discard has to
    // queue it first.
    if (saveChoices.empty()) return SaveChoice::Cancel;
    const SaveChoice choice = saveChoices.front();
    saveChoices.pop_front();
    return choice;
}

TestProgram::TestProgram(const char* ini, const PatchNameSource* patches) {
    ProgramOptions() = Settings{};
    SettingsDirty() = false;
    Clipboard().Empty();
    const std::string path = SettingsPath();
    // An empty text still creates an empty file; only nullptr leaves the folder without one. The
    // inner scope closes the file, which puts the text on the disk before ProfileFile is given the
    // path.
    if (ini != nullptr) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write(ini);
    }
    settings = std::make_unique<ProfileFile>(path);

    Program::Parts parts;
    parts.settings = settings.get();
    auto fakeEngine = std::make_unique<FakeEngine>(&trace);
    // The plain pointer is taken before the move, after which the local unique_ptr is null. It
    // stays usable only while the program owns the fake.
    engine = fakeEngine.get();
    parts.engine = std::move(fakeEngine);
    auto fakeTransport = std::make_unique<FakeTransport>();
    transport = fakeTransport.get();
    parts.transport = std::move(fakeTransport);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    parts.dialogs = std::move(scripted);
    parts.trace = &trace;
    parts.patches = patches;
    program = std::make_unique<Program>(std::move(parts));
    program->Host().SetBoxHandler([this](BoxKind kind, const std::string& text) {
        boxes.push_back(text);
        return kind == BoxKind::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    });
}

// The frame may be missing or already destroyed by the test, hence the three checks.
TestProgram::~TestProgram() {
    if (program && program->Frame() && !program->Frame()->IsDestroyed())
        program->Frame()->Destroy();
    // folder_ is declared after program and would otherwise be destroyed first; the reset ends the
    // program while its folder, trace and settings still exist.
    program.reset();
}

bool TestProgram::Start(const std::string& songFile, bool showLogo) {
    StartupOptions options;
    options.showLogo = showLogo;
    options.songFile = songFile;
    return program->Start(options);
}

// Needs a frame to exist, so call it after Start.
CXFrame& TestProgram::Frame() {
    return *program->Frame();
}

std::string TestProgram::SettingsPath() const {
    return QDir(folder_.path()).filePath(QStringLiteral("cxseq.ini")).toStdString();
}

ProfileFile TestProgram::ReadSettingsBack() const {
    return ProfileFile(SettingsPath());
}

bool SaveSongMadeBy(const std::string& path, const std::function<bool(Song& song)>& fill) {
    Host& previous = CurrentHost();
    QuietHost quiet;
    SetHost(&quiet);
    // Puts the earlier host back on every way out. Locals go in reverse order: the song is
    // destroyed while the quiet host is still set, then the host is switched back, and only then
    // does quiet itself end.
    struct Restore {
        Host& host;
        ~Restore() { SetHost(&host); }
    } restore{previous};
    auto song = std::make_unique<Song>();
    NewSong(*song);
    // A fill that returns false stops here, and nothing is saved.
    return fill(*song) && SaveSong(*song, path) == 0;
}

bool WriteSongFile(const std::string& path, int tracks) {
    return SaveSongMadeBy(path, [tracks](Song& song) {
        for (int i = 0; i < tracks; ++i) {
            // Room is reserved before noteData is asked for, as the event is written straight
            // through that pointer.
            if (ReserveNotes(song, i, 4) != 0) return false;
            Track& track = song.tracks[i];
            Event* notes = track.noteData();
            notes[0] = Event{};
            notes[0].time = 0;
            notes[0].status = 0x90;
            // Each track gets one note-on at time 0, a semitone above the track before: three
            // tracks hold the keys 60, 61 and 62.
            notes[0].data1 = static_cast<uint8_t>(60 + i);
            notes[0].data2 = 100;
            notes[0].value = 120;
            track.noteCount = 1;
            track.name = "Track " + std::to_string(i);
            MarkTrackChanged(song, i, true);
        }
        return true;
    });
}

uint16_t DeviceChecksum(const char* name) {
    uint16_t sum = 0;
    for (const char* c = name; *c; ++c)
        sum = static_cast<uint16_t>(sum + static_cast<signed char>(*c));
    return sum;
}

}  // namespace cx::ui::testing
