#pragma once
// The host of the command line and the listener of its songs' messages: messages go to stderr,
// and every question is answered at once and printed with the answer taken. Normally that is
// the answer that keeps the most data (OK, Yes: go on); with --strict it is Cancel (or No), so
// that anything doubtful stops the command.

#include <memory>
#include <string>
#include <vector>

#include "files/smf_reader.h"
#include "song/host.h"
#include "song/song.h"

namespace cxtool {

class CliHost final : public cx::Host, public cx::MessageListener {
  public:
    // Installs itself as the current host; the destructor restores the default.
    explicit CliHost(bool strict);
    ~CliHost() override;
    CliHost(const CliHost&) = delete;
    CliHost& operator=(const CliHost&) = delete;

    cx::BoxAnswer ShowBox(cx::BoxKind kind, const std::string& text) override;
    [[noreturn]] void Fatal(const std::string& text) override;
    void SetWaitCursor(bool) override {}
    void SetMeterRange(uint16_t) override {}
    void SetMeterPosition(uint16_t) override {}

    void Tell(const cx::ReportMessage& message) override;
    bool Go(const cx::ReportMessage& question) override;
    // The song's messages come here from now on.
    void Attach(cx::Song& song) { song.messages.Listen(this); }

  private:
    bool strict_;
};

// Every argument after this one is an operand, so that a file whose name starts with "-" can be
// named.
inline constexpr const char* kEndOfOptions = "--";

// Splits the arguments into options and operands. Only "--strict" is an option; false for any
// other argument before "--" that starts with "-" (a lone "-" is an operand).
bool ParseArguments(const std::vector<std::string>& args, bool& strict,
                    std::vector<std::string>& operands);

// Reads a song for a command; nullptr after telling stderr that the file could not be read.
std::unique_ptr<cx::Song> ReadSongOrReport(CliHost& host, const std::string& path,
                                           cx::SmfFileInfo* info = nullptr);

// Saves a song for a command after its save check (questions answered as every question is);
// false after telling stderr that the file was not written, and why.
bool SaveSongOrReport(CliHost& host, cx::Song& song, const std::string& path);

}  // namespace cxtool
