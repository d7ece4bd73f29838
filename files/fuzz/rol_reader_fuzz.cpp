// Feeds arbitrary bytes to the ROL reader: it must fail cleanly or build a song, never read
// past the data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "files/profile_section.h"
#include "files/rol_import.h"
#include "song/host.h"
#include "song/song.h"

namespace {

// Answers every question with Yes, so that the reader goes on as far as the data lets it.
class QuietHost final : public cx::Host {
  public:
    cx::BoxAnswer ShowBox(cx::BoxKind kind, const std::string&) override {
        return kind == cx::BoxKind::YesNo ? cx::BoxAnswer::Yes : cx::BoxAnswer::Ok;
    }
    void Fatal(const std::string&) override { __builtin_trap(); }
    void SetWaitCursor(bool) override {}
    void SetMeterRange(uint16_t) override {}
    void SetMeterPosition(uint16_t) override {}
    intptr_t SendToFrame(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietHost host;
    static auto song = std::make_unique<cx::Song>();
    cx::SetHost(&host);
    cx::NewSong(*song);
    cx::MemoryProfileSection settings;
    settings.WriteString("piano1", "200");
    cx::RolInstrumentList instruments;
    if (cx::ReadRolFromMemory(*song, std::span(data, size), "FUZZ.ROL", settings, instruments) ==
        0) {
        for (cx::RolInstrument& i : instruments)
            i.patch = static_cast<uint8_t>(i.name.size() & 0x7F);
        cx::ApplyRolPatches(*song, instruments, settings);
    }
    return 0;
}
