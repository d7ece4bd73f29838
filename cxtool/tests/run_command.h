#pragma once
// Running cxtool as a user does, for the tests that check what it prints and how it exits.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace cxtool::testing {

struct Outcome {
    int status = -1;
    std::string output;  // what the command line wrote to stdout (and where it sends stderr)
};

inline Outcome RunShellCommand(const std::string& command) {
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace cxtool::testing
