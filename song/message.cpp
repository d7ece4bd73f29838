/*
 * Turns messages into their final text and routes them to whoever wants them. Text flows from
 * ReportMessage::Text through Message::Format into FormatPrintf, which reads typed arguments
 * instead of C varargs. SongMessages hands a message to the listener, if one is set, and then to
 * Record, which copies it into the open collectors or, with neither collectors nor a listener,
 * into kept_, where it waits for Take.
 */
#include "song/message.h"

#include "song/string_table.h"

namespace cx {

namespace {

// A negative precision means none was given. -42 at width 6 becomes -00042 with zero set; with
// precision 4 as well it becomes one space and -0042, since a precision turns zero filling off.
void AppendInteger(std::string& out, uint64_t magnitude, bool negative, char conv, bool plus,
                   bool space, bool left, bool zero, bool alt, int width, int precision) {
    std::string digits;
    const unsigned base = (conv == 'x' || conv == 'X') ? 16u : 10u;
    const char* alphabet = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Runs at least once, so that 0 yields a digit.
    do {
        digits.insert(digits.begin(), alphabet[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    // As in C, precision 0 shows the value 0 as no digits, which also drops the 0x prefix below.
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

std::string FormatPrintf(std::string_view format, std::span<const MsgArg> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Remembers the percent sign, so that a specification that cannot be filled is copied out
        // as written.
        const size_t start = i++;
        bool left = false, plus = false, space = false, zero = false, alt = false;
        for (; i < format.size(); ++i) {
            const char f = format[i];
            if (f == '-')
                left = true;
            else if (f == '+')
                plus = true;
            else if (f == ' ')
                space = true;
            else if (f == '0')
                zero = true;
            else if (f == '#')
                alt = true;
            else
                break;
        }
        int width = 0;
        // Digits are taken only while the number is below 1000, so the width ends at 9999 at most
        // and cannot overflow.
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
                // A text argument matches neither branch below and shows as 0.
                int64_t sv = 0;
                uint64_t uv = 0;
                bool isSigned = true;
                if (const auto* p = std::get_if<int64_t>(&arg))
                    sv = *p;
                else if (const auto* q = std::get_if<uint64_t>(&arg))
                    uv = *q, isSigned = false;
                if (conv == 'c') {
                    out += static_cast<char>(isSigned ? sv : static_cast<int64_t>(uv));
                } else if (conv == 'd' || conv == 'i') {
                    const int64_t v = isSigned ? sv : static_cast<int64_t>(uv);
                    // Negating in unsigned arithmetic is defined even for INT64_MIN, whose
                    // magnitude does not fit an int64_t.
                    const uint64_t mag =
                        v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                    AppendInteger(out, mag, v < 0, 'd', plus, space, left, zero, alt, width,
                                  precision);
                } else {
                    // Unsigned conversions show the 32-bit pattern of a negative value, as C does.
                    uint64_t v = isSigned ? static_cast<uint64_t>(sv) : uv;
                    // -1 gives FFFFFFFF with %X and 4294967295 with %u; a value below INT32_MIN
                    // keeps its 64 bits.
                    if (isSigned && sv < 0 && sv >= INT32_MIN) v &= 0xFFFFFFFFu;
                    AppendInteger(out, v, false, conv, plus, space, left, zero, alt, width,
                                  precision);
                }
                break;
            }
            case 's': {
                std::string_view s;
                // Lives beside s because s views it until the append below.
                std::string number;
                if (const auto* p = std::get_if<std::string_view>(&arg))
                    s = *p;
                else if (const auto* q = std::get_if<int64_t>(&arg))
                    s = number = std::to_string(*q);
                else
                    s = number = std::to_string(std::get<uint64_t>(arg));
                // The precision cuts numbers too: %.2s of 1234 gives 12.
                if (precision >= 0 && s.size() > static_cast<size_t>(precision))
                    s = s.substr(0, precision);
                const size_t pad =
                    width > 0 && static_cast<size_t>(width) > s.size() ? width - s.size() : 0;
                if (!left) out.append(pad, ' ');
                out.append(s);
                if (left) out.append(pad, ' ');
                break;
            }
            default:
                out.append(format.substr(start, i - start + 1));
                // An unknown conversion gives its argument back: "%q %d" with 7 becomes "%q 7".
                --next;
                break;
        }
    }
    return out;
}

// A verbatim text returns before any formatting, so its percent signs survive. Number 0 marks a
// text, and a number that finds no string formats kMissingString with the same arguments.
std::string Message::Format(std::span<const MsgArg> args) const {
    if (verbatim_) return text_;
    if (id_ != 0) {
        const auto text = LoadProgramString(id_);
        return FormatPrintf(text ? *text : kMissingString, args);
    }
    return FormatPrintf(text_, args);
}

// Copies text arguments into owned strings, because the views passed in may end before Text is
// called. Integers keep their signedness, so they format later as they would now.
ReportMessage::ReportMessage(Message message, std::initializer_list<MsgArg> args, Kind kind)
    : message_(std::move(message)), kind_(kind) {
    args_.reserve(args.size());
    for (const MsgArg& a : args) {
        if (const auto* s = std::get_if<std::string_view>(&a.value))
            args_.emplace_back(std::string(*s));
        else if (const auto* i = std::get_if<int64_t>(&a.value))
            args_.emplace_back(*i);
        else
            args_.emplace_back(std::get<uint64_t>(a.value));
    }
}

std::string ReportMessage::Text() const {
    std::vector<MsgArg> args;
    args.reserve(args_.size());
    for (const auto& a : args_) {
        if (const auto* s = std::get_if<std::string>(&a))
            args.emplace_back(std::string_view(*s));
        else if (const auto* i = std::get_if<int64_t>(&a))
            args.emplace_back(*i);
        else
            args.emplace_back(std::get<uint64_t>(a));
    }
    std::string text = message_.Format(std::span<const MsgArg>(args));
    // Added after formatting, so percent signs in the reason stay as they are.
    if (!reason.empty()) text += "\n" + reason;
    return text;
}

std::vector<std::string> Report::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const Entry& e : entries) texts.push_back(e.message.Text());
    return texts;
}

// Nested collectors each get a copy. With a listener and no collector nothing is stored, since the
// listener has already heard the message.
void SongMessages::Record(const Report::Entry& entry) {
    if (!collectors_.empty()) {
        for (Report* r : collectors_) r->entries.push_back(entry);
    } else if (!listener_) {
        kept_.entries.push_back(entry);
    }
}

void SongMessages::Say(Message message, std::initializer_list<MsgArg> args) {
    Report::Entry entry{ReportMessage(std::move(message), args), true};
    if (listener_) listener_->Tell(entry.message);
    Record(entry);
}

// A listener takes precedence and leaves the prepared answers unused. Without one, answers holding
// a single false and defaultGo true give false for the first question and true for the second.
// Recording comes last, because the entry needs the answer and moves the question away.
bool SongMessages::Ask(ReportMessage question) {
    bool go = defaultGo;
    if (listener_) {
        go = listener_->Go(question);
    } else if (!answers.empty()) {
        go = answers.front();
        answers.pop_front();
    }
    Record({std::move(question), go});
    return go;
}

// Questions go through Tell, not Go, so they are not asked again. The report must be neither kept_
// nor an open collector's, because Record would then grow the vector this loop walks.
void SongMessages::Pass(const Report& report) {
    for (const Report::Entry& e : report.entries) {
        if (listener_) listener_->Tell(e.message);
        Record(e);
    }
}

Report SongMessages::Take() {
    Report taken = std::move(kept_);
    // A moved-from vector has no guaranteed contents, so kept_ is emptied explicitly.
    kept_ = Report{};
    return taken;
}

}  // namespace cx
