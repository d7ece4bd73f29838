#pragma once
// cxtool's commands register themselves; main() looks them up by name.

#include <string>
#include <vector>

namespace cxtool {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* usage;  // the lines --help prints for the command
    CommandFn run;
};

std::vector<Command>& Commands();

struct RegisterCommand {
    RegisterCommand(const char* name, const char* usage, CommandFn run) {
        Commands().push_back({name, usage, run});
    }
};

// Exit statuses shared by all commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDeviceError = 3;

}  // namespace cxtool
