#pragma once
// The host of `setup --unattended`: no dialogs; every question gets OK or its default choice and
// every message is printed.

#include <cstdio>
#include <map>

#include "setup/core/installer.h"

namespace cxsetup {

class UnattendedHost : public SetupHost {
  public:
    explicit UnattendedHost(FILE* out) : out_(out) {}
    void ShowInitializing(bool) override {}
    void ShowMessage(const std::string& text) override;
    bool Welcome(const Script& script) override;
    std::optional<std::string> AskDestination(const Script& script,
                                              const std::string& preset) override;
    void ShowProgress(bool) override {}
    void SetProgressText(const std::string& first, const std::string& second) override;
    void SetProgress(int, int) override {}
    bool Cancelled() override { return false; }
    bool ConfirmCancel() override { return true; }
    InUseChoice AskInUse(const std::string& path) override;
    ErrorChoice AskError(const std::string& text) override;
    std::optional<std::string> AskDisk(const std::string& label, const std::string& root) override;
    VersionChoice AskVersion(const std::string& path, int reason) override;
    ReplaceChoice AskReplace(const std::string& path) override;
    void Closing(int message) override;

  private:
    FILE* out_;
    bool asked_ = false;
    std::string lastText_;
    std::map<std::string, int> inUseTries_;
    std::map<std::string, int> diskTries_;
};

// The exit status of a run: 0 when every file was installed and the group made, 1 when the
// installation failed or ended early, 2 when it was installed with files passed over or without
// the group.
int ExitStatus(const SetupOutcome& outcome);

}  // namespace cxsetup
