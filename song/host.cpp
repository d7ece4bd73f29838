#include "song/host.h"

#include <cstdio>
#include <cstdlib>

#include "song/string_table.h"

namespace cx {

namespace {

// Used until a program installs its own: messages go to stderr, questions take the default
// button (OK or Yes), a fatal error ends the process.
class StderrHost final : public Host {
  public:
    BoxAnswer ShowBox(BoxKind kind, const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return kind == BoxKind::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
    void Fatal(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::abort();
    }
    void SetWaitCursor(bool) override {}
    void SetMeterRange(uint16_t) override {}
    void SetMeterPosition(uint16_t) override {}
};

// The last song position and range reported by owner 1, kept even while something else drives the
// meter. followPosition starts false, so positions are saved but not shown until a (0, 0, 0) call.
struct ProgressState {
    uint16_t savedPosition = 0;
    uint16_t savedTotal = 0;
    bool followPosition = false;
};

// The host pointer is not owned. It is never null, because SetHost puts the address of fallback in
// place of nullptr.
struct HostState {
    StderrHost fallback;
    Host* host = &fallback;
    int waitDepth = 0;
    ProgressState progress;
};

// Built on first use, so a call made during static initialization elsewhere still finds a
// constructed state.
HostState& State() {
    static HostState state;
    return state;
}

}  // namespace

// The caller keeps ownership, so the host must stay alive until another is installed. A WaitCursor
// still alive across this call finds a depth of 0 and does not signal the new host when it ends.
void SetHost(Host* host) {
    HostState& s = State();
    s.host = host ? host : &s.fallback;
    s.waitDepth = 0;
    s.progress = ProgressState{};
}

Host& CurrentHost() {
    return *State().host;
}

void FatalError(const Message& message, std::initializer_list<MsgArg> args) {
    CurrentHost().Fatal(message.Format(args));
    std::abort();  // a host that returns from Fatal still ends the program
}

void ShowStatusText(const Message& message, std::initializer_list<MsgArg> args) {
    CurrentHost().SetStatusText(message.Format(args));
}

WaitCursor::WaitCursor() {
    if (State().waitDepth++ == 0) CurrentHost().SetWaitCursor(true);
}

WaitCursor::~WaitCursor() {
    HostState& s = State();
    // The depth can already be 0 here if SetHost ran during this object's lifetime; without the
    // check it would go negative and later cursors would not show.
    if (s.waitDepth > 0 && --s.waitDepth == 0) CurrentHost().SetWaitCursor(false);
}

void ShowOperationProgress(uint16_t position, uint16_t total, int owner) {
    HostState& s = State();
    ProgressState& p = s.progress;
    // Must come before the range check below, which would reject a total of 0.
    if (position == 0 && total == 0 && owner == 0) {
        p.followPosition = true;
        s.host->SetMeterRange(p.savedTotal);
        s.host->SetMeterPosition(p.savedPosition);
        return;
    }
    constexpr uint16_t kKeepRange = 0xFFFF;
    if (total != kKeepRange && (total < position || total == 0)) return;
    // Song positions are saved before the follow test, so handing the meter back shows the latest
    // one.
    if (owner == 1) {
        p.savedPosition = position;
        if (total != kKeepRange) p.savedTotal = total;
        if (!p.followPosition) return;
    }
    // An operation drives the meter now; song positions are only saved until it hands the
    // meter back with (0, 0, 0).
    if (owner != 1) p.followPosition = false;
    if (total != kKeepRange) s.host->SetMeterRange(total);
    s.host->SetMeterPosition(position);
}

int32_t ReadIntInRange(TextField& field, int32_t min, int32_t max, Report& report) {
    const std::string text = field.Text();
    // A signed decimal number after leading blanks; anything after it is ignored.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    bool read = false;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        read = true;
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (negative) value = -value;
    if (read && value >= min && value <= max) return static_cast<int32_t>(value);
    if (!read) value = 0;
    const int32_t clamped = static_cast<int32_t>(value < min ? min : value > max ? max : value);
    field.SetText(std::to_string(clamped));
    report.Add("Value must be between %d and %d", {min, max});
    return clamped;
}

}  // namespace cx
