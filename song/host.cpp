/*
 * Carries messages, questions, cursor and meter changes to whichever host is installed, with one
 * process-wide state holding that host, the wait-cursor depth and the meter's progress. Message
 * text is resolved first, from the string table or the message itself, then run through a small
 * printf formatter and handed to the host as a finished string. The default host stands in until
 * SetHost is called, and calling it again resets depth and progress. Meter updates from operations
 * and from the song position meet in one function that decides which of them is shown.
 */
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
    intptr_t SendToFrame(uint32_t, uintptr_t, intptr_t) override { return 0; }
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

// Takes sign and magnitude apart so that the full 64-bit range can be shown. A precision of -1
// means none was given.
void AppendInteger(std::string& out, uint64_t magnitude, bool negative, char conv, bool plus,
                   bool space, bool left, bool zero, bool alt, int width, int precision) {
    std::string digits;
    const unsigned base = (conv == 'x' || conv == 'X') ? 16u : 10u;
    const char* alphabet = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits.insert(digits.begin(), alphabet[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    // As in C, the value 0 with an explicit precision of 0 has no digits; only sign and padding
    // remain.
    if (precision == 0 && digits == "0") digits.clear();
    if (precision > 0 && digits.size() < static_cast<size_t>(precision))
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    std::string prefix;
    if (negative)
        prefix = "-";
    else if (plus && base == 10)
        prefix = "+";
    else if (space && base == 10)
        prefix = " ";
    if (alt && base == 16 && !digits.empty()) prefix += conv == 'X' ? "0X" : "0x";
    const size_t len = prefix.size() + digits.size();
    const size_t pad = width > 0 && static_cast<size_t>(width) > len ? width - len : 0;
    if (left) {
        out += prefix + digits;
        out.append(pad, ' ');
    } else if (zero && precision < 0) {
        out += prefix;
        out.append(pad, '0');
        out += digits;
    } else {
        out.append(pad, ' ');
        out += prefix + digits;
    }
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

Host& CurrentHost() { return *State().host; }

std::string FormatPrintf(std::string_view format, std::initializer_list<MsgArg> args) {
    std::string out;
    const MsgArg* next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Remembers the percent sign, so that a conversion which cannot be carried out is copied
        // to the output exactly as written.
        const size_t start = i++;
        bool left = false, plus = false, space = false, zero = false, alt = false;
        for (; i < format.size(); ++i) {
            const char f = format[i];
            if (f == '-') left = true;
            else if (f == '+') plus = true;
            else if (f == ' ') space = true;
            else if (f == '0') zero = true;
            else if (f == '#') alt = true;
            else break;
        }
        int width = 0;
        // Digits are taken only while the value is below 1000, which keeps it at 9999 or less and
        // rules out int overflow.
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && width < 1000)
            width = width * 10 + (format[i++] - '0');
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            precision = 0;
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9' && precision < 1000)
                precision = precision * 10 + (format[i++] - '0');
        }
        while (i < format.size() && (format[i] == 'l' || format[i] == 'h')) ++i;
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const char conv = format[i];
        if (conv == '%') {
            out += '%';
            continue;
        }
        if (next == args.end()) {  // more conversions than arguments: show the text as it stands
            out.append(format.substr(start, i - start + 1));
            continue;
        }
        const MessageArg& arg = (next++)->value;
        switch (conv) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'c': {
                int64_t sv = 0;
                uint64_t uv = 0;
                bool isSigned = true;
                // A text argument matches neither branch, so a numeric conversion shows it as 0.
                if (const auto* p = std::get_if<int64_t>(&arg)) sv = *p;
                else if (const auto* q = std::get_if<uint64_t>(&arg)) uv = *q, isSigned = false;
                if (conv == 'c') {
                    out += static_cast<char>(isSigned ? sv : static_cast<int64_t>(uv));
                } else if (conv == 'd' || conv == 'i') {
                    const int64_t v = isSigned ? sv : static_cast<int64_t>(uv);
                    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude
                    // does not fit in int64_t.
                    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                    AppendInteger(out, mag, v < 0, 'd', plus, space, left, zero, alt, width, precision);
                } else {
                    // Unsigned conversions show the 32-bit pattern of a negative value, as C does.
                    uint64_t v = isSigned ? static_cast<uint64_t>(sv) : uv;
                    // With %x, -1 becomes ffffffff, while a value below INT32_MIN keeps all 64
                    // bits.
                    if (isSigned && sv < 0 && sv >= INT32_MIN) v &= 0xFFFFFFFFu;
                    AppendInteger(out, v, false, conv, plus, space, left, zero, alt, width, precision);
                }
                break;
            }
            case 's': {
                std::string_view s;
                // Holds the converted digits while s, which is only a view, points at them; it
                // must live as long as s.
                std::string number;
                if (const auto* p = std::get_if<std::string_view>(&arg)) s = *p;
                else if (const auto* q = std::get_if<int64_t>(&arg)) s = number = std::to_string(*q);
                else s = number = std::to_string(std::get<uint64_t>(arg));
                if (precision >= 0 && s.size() > static_cast<size_t>(precision)) s = s.substr(0, precision);
                const size_t pad = width > 0 && static_cast<size_t>(width) > s.size() ? width - s.size() : 0;
                if (!left) out.append(pad, ' ');
                out.append(s);
                if (left) out.append(pad, ' ');
                break;
            }
            default:
                out.append(format.substr(start, i - start + 1));
                // An unknown conversion uses up no argument, so the next one still gets it.
                --next;
                break;
        }
    }
    return out;
}

// An id of 0 means the message carries its own text. Verbatim text skips the formatter, so percent
// signs in it survive.
std::string Message::Format(std::initializer_list<MsgArg> args) const {
    if (verbatim_) return text_;
    if (id_ != 0) {
        const auto text = LoadProgramString(id_);
        return FormatPrintf(text ? *text : kMissingString, args);
    }
    return FormatPrintf(text_, args);
}

void ShowInfo(const Message& message, std::initializer_list<MsgArg> args) {
    CurrentHost().ShowBox(BoxKind::Info, message.Format(args));
}

// Both question functions return true for a refusal; under the default host they return false and
// the caller goes ahead.
bool AskOkCancel(const Message& message, std::initializer_list<MsgArg> args) {
    return CurrentHost().ShowBox(BoxKind::OkCancel, message.Format(args)) == BoxAnswer::Cancel;
}

bool AskYesNo(const Message& message, std::initializer_list<MsgArg> args) {
    return CurrentHost().ShowBox(BoxKind::YesNo, message.Format(args)) != BoxAnswer::Yes;
}

void FatalError(const Message& message, std::initializer_list<MsgArg> args) {
    CurrentHost().Fatal(message.Format(args));
    std::abort();  // a host that returns from Fatal still ends the program
}

intptr_t SendToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return CurrentHost().SendToFrame(message, wParam, lParam);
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

int32_t ReadIntInRange(TextField& field, int32_t min, int32_t max) {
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
        // Further digits are dropped past 2^40: the value cannot overflow, yet stays far outside
        // the 32-bit range and is clamped to the correct end.
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (negative) value = -value;
    if (read && value >= min && value <= max) return static_cast<int32_t>(value);
    if (!read) value = 0;
    // Text without digits counts as 0 before clamping: "abc" in the range 1 to 10 gives 1. The
    // field is corrected before the box appears.
    const int32_t clamped = static_cast<int32_t>(value < min ? min : value > max ? max : value);
    field.SetText(std::to_string(clamped));
    ShowInfo("Value must be between %d and %d", {min, max});
    return clamped;
}

}  // namespace cx
