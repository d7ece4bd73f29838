#pragma once
// The installer's six steps, the same for the dialogs and for an unattended run: the host asks
// the questions and shows the progress, the steps decide.

#include <optional>
#include <string>

#include "setup/core/script.h"

namespace cxsetup {

enum class InUseChoice { Retry, Skip, Abort };
enum class ErrorChoice { Abort, Retry, Ignore };
enum class VersionChoice { Force, Skip, Abort };
enum class ReplaceChoice { Replace, Skip, Abort };

class SetupHost {
  public:
    virtual ~SetupHost() = default;
    virtual void ShowInitializing(bool shown) = 0;
    // An information box with OK.
    virtual void ShowMessage(const std::string& text) = 0;
    // False when the user chose Cancel.
    virtual bool Welcome(const Script& script) = 0;
    // The entry of the destination dialog; nothing for Cancel.
    virtual std::optional<std::string> AskDestination(const Script& script,
                                                      const std::string& preset) = 0;
    virtual void ShowProgress(bool shown) = 0;
    virtual void SetProgressText(const std::string& first, const std::string& second) = 0;
    virtual void SetProgress(int position, int total) = 0;
    // Lets pending input through; true once the user has confirmed a cancel.
    virtual bool Cancelled() = 0;
    // Message 1009; true for Yes.
    virtual bool ConfirmCancel() = 0;
    virtual InUseChoice AskInUse(const std::string& path) = 0;
    virtual ErrorChoice AskError(const std::string& text) = 0;
    // The disk request: the source root to try again from, or nothing for Cancel.
    virtual std::optional<std::string> AskDisk(const std::string& label,
                                               const std::string& root) = 0;
    virtual VersionChoice AskVersion(const std::string& path, int reason) = 0;
    // A file where one is to be installed that no install into this destination wrote (or
    // that has changed since): the user's own, which is replaced only when they say so.
    virtual ReplaceChoice AskReplace(const std::string& path) = 0;
    // The closing dialog with 1006 or 1007, or the message box with 1005.
    virtual void Closing(int message) = 0;
};

struct SetupOptions {
    std::string sourceRoot;  // empty: the folder of the running program
    std::string scriptName = "SETUP.INF";
    std::optional<std::string> destination;  // preset instead of DefDir
    bool root = false;                       // running as the superuser
};

struct SetupOutcome {
    int closing = 0;  // 1005, 1006, 1007, or 0 when the run ended before copying
    int skipped = 0;  // files passed over
    std::string destination;
};

// Runs the steps to their end.
SetupOutcome RunSetup(SetupHost& host, const SetupOptions& options);

}  // namespace cxsetup
