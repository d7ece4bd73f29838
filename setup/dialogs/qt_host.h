#pragma once
// The dialogs of an interactive run. With $CX_SETUP_PICTURES naming a folder, each dialog is
// pictured there (the whole screen, numbered in order) and answered with its default choice,
// so that a run under a virtual X server keeps a picture of every step.

#include <QString>
#include <memory>

#include "setup/core/installer.h"

class QDialog;
class QLabel;
class QMessageBox;
class QPushButton;

namespace cxsetup {

class SetupWindow;
class CXSetupMeter;

class QtHost : public SetupHost {
  public:
    explicit QtHost(SetupWindow& window);
    ~QtHost() override;

    void ShowInitializing(bool shown) override;
    void ShowMessage(const std::string& text) override;
    bool Welcome(const Script& script) override;
    std::optional<std::string> AskDestination(const Script& script,
                                              const std::string& preset) override;
    void ShowProgress(bool shown) override;
    void SetProgressText(const std::string& first, const std::string& second) override;
    void SetProgress(int position, int total) override;
    bool Cancelled() override;
    bool ConfirmCancel() override;
    InUseChoice AskInUse(const std::string& path) override;
    ErrorChoice AskError(const std::string& text) override;
    std::optional<std::string> AskDisk(const std::string& label, const std::string& root) override;
    VersionChoice AskVersion(const std::string& path, int reason) override;
    ReplaceChoice AskReplace(const std::string& path) override;
    void Closing(int message) override;

  private:
    void Place(QDialog& dialog, bool warning);
    int Exec(QDialog& dialog, const char* name, bool warning);
    // A message box; in a pictured run it is answered with `answer`.
    int ExecBox(QMessageBox& box, const char* name, int answer);
    void Picture(const char* name);
    int ChooseOne(const char* heading, const std::string& path, const std::string& reason,
                  const char* const* choices, int preselected, const char* name);

    SetupWindow& window_;
    QString caption_ = "Setup";
    QString pictures_;
    int pictureCount_ = 0;
    bool progressPictured_ = false;
    std::unique_ptr<QDialog> initializing_;
    std::unique_ptr<QDialog> progress_;
    QLabel* first_ = nullptr;
    QLabel* second_ = nullptr;
    CXSetupMeter* meter_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace cxsetup
