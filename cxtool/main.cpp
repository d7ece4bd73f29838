// cxtool: the command line companion of the sequencer, for scripts and for anyone without a
// display.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cxtool/command.h"

namespace cxtool {

// The list is built on the first call, so registrations that run before main() find it ready
// whatever order the files are initialized in.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace cxtool

namespace {

void Usage(FILE* out) {
    std::fprintf(out, "usage: cxtool COMMAND [ARGUMENTS]\n\ncommands:\n");
    // The usage text is passed as data, not as the format, so a percent sign in it prints as it
    // is.
    for (const cxtool::Command& c : cxtool::Commands()) std::fprintf(out, "%s", c.usage);
    std::fprintf(out,
                 "\nan argument -- ends the options: every argument after it is an operand,\n"
                 "so that a file whose name starts with - can be named (cxtool info -- -x.mid)\n");
    std::fprintf(out,
                 "\nexit status: 0 success, 1 a file could not be read or written, 2 bad usage,\n"
                 "3 the engine or the MIDI devices could not be used\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return cxtool::kExitUsage;
    }
    // Help is tested before the lookup, so a command registered under one of these names would
    // never run.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        Usage(stdout);
        return cxtool::kExitOk;
    }
    for (const cxtool::Command& c : cxtool::Commands()) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // argc is at least 2 here, so the range is valid, and empty when the command has no
        // arguments.
        const int status = c.run(std::vector<std::string>(argv + 2, argv + argc));
        // A command such as render only returns this status and leaves the printing to main().
        if (status == cxtool::kExitUsage) Usage(stderr);
        return status;
    }
    std::fprintf(stderr, "cxtool: unknown command \"%s\"\n", argv[1]);
    Usage(stderr);
    return cxtool::kExitUsage;
}
