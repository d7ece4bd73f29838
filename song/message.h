#pragma once
// The core's messages as values: a string-table number or a text with its arguments. The core
// never shows them; it returns them (or hands them to whoever owns the song), and the desktop
// program or the command line tool decides how to show them and what to answer.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace cx {

// One printf-style argument. Integers of every width are carried as 64-bit values, so the
// conversion in the text decides how they are shown and no argument can be misread.
using MessageArg = std::variant<int64_t, uint64_t, std::string_view>;
struct MsgArg {
    MessageArg value;
    template <class T>
    requires std::is_integral_v<T> MsgArg(T v)
        : value(
              MessageArg(std::is_signed_v<T> ? MessageArg(int64_t(v)) : MessageArg(uint64_t(v)))) {}
    MsgArg(std::string_view s) : value(s) {}
    MsgArg(const char* s) : value(std::string_view(s)) {}
    MsgArg(const std::string& s) : value(std::string_view(s)) {}
};

// A message is a string-table number or a text. A verbatim text is shown as it stands,
// without formatting (a text that came from elsewhere, such as the engine's error text).
class Message {
  public:
    Message(uint32_t id) : id_(id) {}
    Message(int id) : id_(static_cast<uint32_t>(id)) {}
    Message(std::string_view text) : text_(text) {}
    Message(const char* text) : text_(text) {}
    Message(const std::string& text) : text_(text) {}
    static Message Verbatim(std::string_view text) {
        Message m(text);
        m.verbatim_ = true;
        return m;
    }
    // The text with its arguments filled in.
    std::string Format(std::span<const MsgArg> args) const;
    std::string Format(std::initializer_list<MsgArg> args) const {
        return Format(std::span<const MsgArg>(args.begin(), args.size()));
    }
    // The string-table number, 0 for a text.
    uint32_t Id() const { return id_; }

  private:
    uint32_t id_ = 0;
    std::string text_;
    bool verbatim_ = false;
};

// printf-style formatting of %d %i %u %x %X %c %s %% with flags, width, precision and the
// length modifiers l, ll, h, hh (which change nothing here).
std::string FormatPrintf(std::string_view format, std::span<const MsgArg> args);
inline std::string FormatPrintf(std::string_view format, std::initializer_list<MsgArg> args) {
    return FormatPrintf(format, std::span<const MsgArg>(args.begin(), args.size()));
}

// A message with its arguments kept, so that it can be shown after the work that said it.
class ReportMessage {
  public:
    // A question is OkCancel or YesNo.
    enum class Kind { Info, OkCancel, YesNo };
    ReportMessage(Message message, std::initializer_list<MsgArg> args = {}, Kind kind = Kind::Info);
    // The string-table number, 0 for a text.
    uint32_t Id() const { return message_.Id(); }
    Kind kind() const { return kind_; }
    // The text with its arguments filled in, exactly as a box shows it.
    std::string Text() const;

    // For a file that could not be read or written: the system's reason, shown on a line of
    // its own under the text.
    std::string reason;

  private:
    Message message_;
    std::vector<std::variant<int64_t, uint64_t, std::string>> args_;
    Kind kind_;
};

// The messages of one piece of work, in the order they were said. A question is kept with the
// answer it was given.
struct Report {
    struct Entry {
        ReportMessage message;
        bool answeredGo = true;  // a question's answer: OK or Yes
    };
    std::vector<Entry> entries;

    void Add(Message message, std::initializer_list<MsgArg> args = {}) {
        entries.push_back({ReportMessage(std::move(message), args), true});
    }
    void Append(const Report& other) {
        entries.insert(entries.end(), other.entries.begin(), other.entries.end());
    }
    bool Empty() const { return entries.empty(); }
    // The texts, in order.
    std::vector<std::string> Texts() const;
};

// Whoever owns a song and wants its messages as they are said (the desktop program shows each
// in a box at once, cxtool prints it).
class MessageListener {
  public:
    virtual ~MessageListener() = default;
    virtual void Tell(const ReportMessage& message) = 0;
    // A question the work cannot answer itself; true to go on (OK, Yes).
    virtual bool Go(const ReportMessage& question) = 0;
};

// The song model's messages. With a listener they go to it as they are said; without one they
// are kept, in order, until the caller takes them (or collected into an operation's report),
// and questions take the answers given in advance (then the default answer, which keeps the
// most data: OK, Yes).
class SongMessages {
  public:
    void Listen(MessageListener* listener) { listener_ = listener; }
    MessageListener* Listener() const { return listener_; }

    void Say(Message message, std::initializer_list<MsgArg> args = {});
    // True to go on (OK or Yes).
    bool Ask(ReportMessage question);
    bool Ask(ReportMessage::Kind kind, Message message, std::initializer_list<MsgArg> args = {}) {
        return Ask(ReportMessage(std::move(message), args, kind));
    }

    // Says every message of a report, in order (questions keep the answers they were given).
    void Pass(const Report& report);

    // The messages kept since the last Take, and forgets them.
    Report Take();
    const Report& Kept() const { return kept_; }
    // The texts kept, in order.
    std::vector<std::string> Texts() const { return kept_.Texts(); }

    // Answers for the next questions asked without a listener, in order; then `defaultGo`.
    std::deque<bool> answers;
    bool defaultGo = true;

  private:
    friend class CollectedMessages;
    void Record(const Report::Entry& entry);

    MessageListener* listener_ = nullptr;
    Report kept_;
    std::vector<Report*> collectors_;  // innermost last
};

// While it lives, what the song says goes into `into` (and into the reports of the collections
// around it) instead of being kept; a listener still hears each message as it is said. An
// operation gives its report this way every message it caused, in order, down to those of the
// song model it called.
class CollectedMessages {
  public:
    CollectedMessages(SongMessages& messages, Report& into) : messages_(messages) {
        messages_.collectors_.push_back(&into);
    }
    ~CollectedMessages() { messages_.collectors_.pop_back(); }
    CollectedMessages(const CollectedMessages&) = delete;
    CollectedMessages& operator=(const CollectedMessages&) = delete;

  private:
    SongMessages& messages_;
};

}  // namespace cx
