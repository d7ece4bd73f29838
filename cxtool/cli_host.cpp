/*
 * Answers the program's messages and questions for command line use, without waiting for a user,
 * and wraps argument parsing, reading and saving for the commands. Messages and questions from a
 * song end in ShowBox, where the strict setting alone decides between going on and stopping. A
 * command creates the host first and then reads its song through it, because the song keeps
 * reporting to that host for as long as it is used.
 */
#include "cxtool/cli_host.h"

#include <cstdio>
#include <cstdlib>

#include "files/smf_writer.h"

namespace cxtool {

CliHost::CliHost(bool strict) : strict_(strict) {
    cx::SetHost(this);
}

// Goes back to the default host, not to one that was installed earlier, so two of these should not
// overlap.
CliHost::~CliHost() {
    cx::SetHost(nullptr);
}

cx::BoxAnswer CliHost::ShowBox(cx::BoxKind kind, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (kind == cx::BoxKind::Info) return cx::BoxAnswer::Ok;
    cx::BoxAnswer answer;
    // Any kind other than Info and OkCancel is answered as a Yes/No question.
    if (kind == cx::BoxKind::OkCancel)
        answer = strict_ ? cx::BoxAnswer::Cancel : cx::BoxAnswer::Ok;
    else
        answer = strict_ ? cx::BoxAnswer::No : cx::BoxAnswer::Yes;
    // Indexed by the numeric value of BoxAnswer, so the names must stay in the order of that
    // enumeration.
    static constexpr const char* kNames[] = {"OK", "Cancel", "Yes", "No"};
    std::fprintf(stderr, "  [answered %s]\n", kNames[static_cast<int>(answer)]);
    return answer;
}

// Shown as Info, so strict has no effect and the answer can be dropped.
void CliHost::Tell(const cx::ReportMessage& message) {
    ShowBox(cx::BoxKind::Info, message.Text());
}

// The result depends on strict alone: true without it, false with it.
bool CliHost::Go(const cx::ReportMessage& question) {
    const bool yesNo = question.kind() == cx::ReportMessage::Kind::YesNo;
    const cx::BoxAnswer answer =
        ShowBox(yesNo ? cx::BoxKind::YesNo : cx::BoxKind::OkCancel, question.Text());
    return answer == cx::BoxAnswer::Ok || answer == cx::BoxAnswer::Yes;
}

void CliHost::Fatal(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // Exit does not unwind the stack, so destructors of local objects, a CliHost among them, do
    // not run.
    std::exit(1);
}

// Options may also follow operands: "a --strict -- -b" gives strict with the operands "a" and
// "-b". After a false return, the outputs may be partly filled and should not be used.
bool ParseArguments(const std::vector<std::string>& args, bool& strict,
                    std::vector<std::string>& operands) {
    strict = false;
    operands.clear();
    bool optionsEnded = false;
    for (const std::string& a : args) {
        if (optionsEnded)
            operands.push_back(a);
        else if (a == kEndOfOptions)
            optionsEnded = true;
        else if (a == "--strict")
            strict = true;
        else if (a.size() > 1 && a[0] == '-' && a != "-")
            return false;
        else
            operands.push_back(a);
    }
    return true;
}

std::unique_ptr<cx::Song> ReadSongOrReport(CliHost& host, const std::string& path,
                                           cx::SmfFileInfo* info) {
    auto song = std::make_unique<cx::Song>();
    // Comes before OpenSong so that messages raised while reading already reach the host.
    host.Attach(*song);
    if (cx::OpenSong(*song, path, info) != 0) {
        std::fprintf(stderr, "cxtool: could not read %s\n", path.c_str());
        return nullptr;
    }
    return song;
}

bool SaveSongOrReport(CliHost& host, cx::Song& song, const std::string& path) {
    const cx::SaveCheck check = cx::CheckSongBeforeSave(song);
    // The first refusal ends the save before SaveSong is called, so under strict any question at
    // all is enough to stop it.
    for (const cx::ReportMessage& question : check.questions)
        if (!host.Go(question)) {
            std::fprintf(stderr, "cxtool: %s was not written\n", path.c_str());
            return false;
        }
    for (const cx::Report::Entry& warning : check.warnings.entries) host.Tell(warning.message);
    std::string why;
    if (cx::SaveSong(song, path, &why) == 0) return true;
    if (why.empty())
        std::fprintf(stderr, "cxtool: %s was not written\n", path.c_str());
    else
        std::fprintf(stderr, "cxtool: %s was not written: %s\n", path.c_str(), why.c_str());
    return false;
}

}  // namespace cxtool
