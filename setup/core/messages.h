#pragma once
// The installer's numbered texts and the printf-style formatting they are shown with.

#include <string>

namespace cxsetup {

enum Message : int {
    kMsgCannotInitialize = 1001,
    kMsgNoMemory = 1002,
    kMsgScriptNotFound = 1003,
    kMsgNoSpace = 1004,
    kMsgNotInstalled = 1005,
    kMsgInstalled = 1006,
    kMsgInstalledNoIcons = 1007,
    kMsgCannotCreateDir = 1008,
    kMsgConfirmCancel = 1009,
    kMsgInUse = 1010,
    kMsgOutOfSpace = 1012,
    kMsgAccessViolation = 1013,
    kMsgSharingViolation = 1014,
    kMsgCannotCreate = 1015,
    kMsgCannotDelete = 1016,
    kMsgCannotRename = 1017,
    kMsgOutOfMemory = 1018,
    kMsgSourceUnreadable = 1019,
    kMsgExistingUnreadable = 1020,
    kMsgWriteProtected = 1021,
    kMsgMismatch = 1022,
    kMsgSourceOlder = 1023,
    kMsgDifferentLanguage = 1024,
    kMsgDifferentCodePage = 1025,
    kMsgDifferentType = 1026,
    kMsgWrongSystem = 1027,
};

// The text of a message number, or "Error loading from String Table!" for a number without one.
const char* MessageText(int number);

// The message's text with printf-style arguments filled in.
std::string FormatMessage(int number, ...);

// The title of every message box.
inline constexpr const char* kMessageTitle = "Setup";

inline constexpr const char* kInitializingText = "Initializing Setup\nPlease wait...";
inline constexpr const char* kWelcomeText = "Welcome to Cantabrix Professional Setup!";
inline constexpr const char* kCreatingTreeText = "Creating destination directory tree...";
inline constexpr const char* kInUseText =
    "Setup cannot install the following file because it is in use:";
inline constexpr const char* kDiskText = "Setup needs the following disk:";
inline constexpr const char* kCannotInstallText = "Setup cannot install the following file:";
inline constexpr const char* kNotInstalledBySetupText =
    "The following file is already there, and Setup did not install it:";
inline constexpr const char* kAddingGroupText = "Adding Program Manager Group";
inline constexpr const char* kCreatingGroupText = "Creating Group";
inline constexpr const char* kAddingIconsText = "Adding Icons";
inline constexpr const char* kConfigureText =
    "Cantabrix Professional now needs to be configured for your MIDI devices.  The Help Quick "
    "Start topic will help you through this process.";
inline constexpr const char* kEnjoyText = "Enjoy!";

}  // namespace cxsetup
