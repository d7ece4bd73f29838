#include "setup/core/unattended_host.h"

#include <unistd.h>

#include "setup/core/messages.h"

namespace cxsetup {

namespace {
// Attempts at a file a running program holds before it is passed over, a second apart.
constexpr int kInUseAttempts = 5;
}  // namespace

void UnattendedHost::ShowMessage(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
}

bool UnattendedHost::Welcome(const Script&) {
    std::fprintf(out_, "%s\n", kWelcomeText);
    return true;
}

std::optional<std::string> UnattendedHost::AskDestination(const Script&,
                                                          const std::string& preset) {
    // Only the one destination given; nobody is there to enter another.
    if (asked_) return std::nullopt;
    asked_ = true;
    std::fprintf(out_, "Destination: %s\n", preset.c_str());
    return preset;
}

void UnattendedHost::SetProgressText(const std::string& first, const std::string&) {
    if (first.empty() || first == lastText_) return;
    lastText_ = first;
    std::fprintf(out_, "%s\n", first.c_str());
}

InUseChoice UnattendedHost::AskInUse(const std::string& path) {
    std::fprintf(out_, "%s\n%s\n", kInUseText, path.c_str());
    if (++inUseTries_[path] < kInUseAttempts) {
        sleep(1);
        return InUseChoice::Retry;
    }
    std::fprintf(out_, "Not installed.\n");
    return InUseChoice::Skip;
}

ErrorChoice UnattendedHost::AskError(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    return ErrorChoice::Abort;
}

std::optional<std::string> UnattendedHost::AskDisk(const std::string& label,
                                                   const std::string& root) {
    std::fprintf(out_, "%s %s (%s)\n%s\n", kDiskText, label.c_str(), root.c_str(),
                 MessageText(kMsgSourceUnreadable));
    // OK once: the same folder again; a second request of the same disk would loop.
    if (diskTries_[label]++ == 0) return root;
    return std::nullopt;
}

VersionChoice UnattendedHost::AskVersion(const std::string& path, int reason) {
    std::fprintf(out_, "%s\n%s\n%s\nNot installed.\n", kCannotInstallText, path.c_str(),
                 MessageText(reason));
    return VersionChoice::Skip;
}

ReplaceChoice UnattendedHost::AskReplace(const std::string& path) {
    // Nobody is there to say that the file may go.
    std::fprintf(out_, "%s\n%s\nNot installed: the file is left as it is.\n",
                 kNotInstalledBySetupText, path.c_str());
    return ReplaceChoice::Skip;
}

void UnattendedHost::Closing(int message) {
    std::fprintf(out_, "%s\n", MessageText(message));
    if (message != kMsgNotInstalled) std::fprintf(out_, "%s\n%s\n", kConfigureText, kEnjoyText);
}

int ExitStatus(const SetupOutcome& outcome) {
    if (outcome.closing == kMsgInstalled && outcome.skipped == 0) return 0;
    if (outcome.closing == kMsgInstalled || outcome.closing == kMsgInstalledNoIcons) return 2;
    return 1;
}

}  // namespace cxsetup
