#pragma once
// What the desktop program's tests share: a program started in a settings folder of its own,
// scripted dialogs, and stand-ins for the engine and the transport that note what they are
// asked.

#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/profile_file.h"
#include "song/host.h"
#include "ui/app/engine_link.h"
#include "ui/frame/frame_dialogs.h"
#include "ui/frame/program_relay.h"
#include "ui/frame/startup.h"

namespace cx::ui::testing {

// Notes its calls in the program's trace, and answers as told.
class FakeEngine final : public EngineStartup {
  public:
    explicit FakeEngine(std::vector<std::string>* trace) : trace_(trace) {}
    int Check() override;
    std::string LibraryFolder() const override { return "/opt/tonebus"; }
    int Configure(const std::string& config) override;
    std::string CurrentConfig() const override { return config_; }
    std::string EngineVersion() const override { return "2.65"; }
    int OutputPorts() const override { return outputPorts; }
    void Close() override;

    int checkResult = 0;
    int outputPorts = 16;
    int configureResult = 0;
    std::string configuredWith;

  private:
    std::vector<std::string>* trace_;
    std::string config_ = "D1,1";
};

class FakeTransport final : public TransportHooks {
  public:
    void IdleStep() override { ++idleSteps; }
    void SendInputMap() override { ++inputMaps; }
    void ClaimDevices() override { ++claims; }
    void ReleaseDevices() override { ++releases; }
    void ApplyMidiOptions() override { ++optionsApplied; }

    int idleSteps = 0, inputMaps = 0, claims = 0, releases = 0, optionsApplied = 0;
};

class ScriptedDialogs final : public FrameDialogs {
  public:
    std::string OpenFileName(QWidget*, const QString& title, const std::string& start) override;
    std::string SaveFileName(QWidget*, const QString& title, const std::string&) override;
    SaveChoice AskSaveChanges(QWidget*, const QString& songName) override;

    std::deque<std::string> openNames, saveNames;
    std::deque<SaveChoice> saveChoices;
    std::vector<std::string> asked;       // dialog titles and questions, in order
    std::vector<std::string> openStarts;  // where each Open dialog started
};

// Keeps every message it is sent.
class RecordingTarget final : public MessageTarget {
  public:
    void Receive(const SongChange& change) override { received.push_back(change); }
    std::vector<SongChange> received;
};

// A program with its own settings folder, the fake engine and transport and scripted dialogs;
// message boxes are answered OK (or Yes) and noted. Options and the dirty flag start from their
// defaults.
class TestProgram {
  public:
    // `ini`: the settings file's text before the start; nullptr for no file at all.
    // `patches`: the names the windows show (numbers only when null).
    explicit TestProgram(const char* ini = "", const PatchNameSource* patches = nullptr);
    ~TestProgram();

    // Without the logo window unless asked for.
    bool Start(const std::string& songFile = {}, bool showLogo = false);
    CXFrame& Frame();
    QString Folder() const { return folder_.path(); }
    std::string SettingsPath() const;
    // The settings file as it is on the disk now.
    ProfileFile ReadSettingsBack() const;

    std::vector<std::string> trace;
    std::vector<std::string> boxes;
    FakeEngine* engine = nullptr;
    FakeTransport* transport = nullptr;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<ProfileFile> settings;
    std::unique_ptr<Program> program;

  private:
    QTemporaryDir folder_;
};

// The checksum by which a configuration text names a device.
uint16_t DeviceChecksum(const char* name);

// Writes a small song file of `tracks` tracks to `path`; false when it could not.
bool WriteSongFile(const std::string& path, int tracks);

// Saves a song that `fill` makes in a new song to `path`, with a quiet host of its own, so
// that nothing of it reaches a running frame; false when `fill` or the save failed.
bool SaveSongMadeBy(const std::string& path, const std::function<bool(Song& song)>& fill);

}  // namespace cx::ui::testing
