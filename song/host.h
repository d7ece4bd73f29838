#pragma once
// The one small interface through which the core reports to the user: message boxes, the wait
// cursor, the status-row meter and the program messages to the frame window. The desktop
// program, the command line tool and the tests each install their own host.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace cx {

// Program messages sent to the frame window, which relays them to the windows.
enum ProgramMessage : uint32_t {
    MsgCurrentTrack = 1224,
    MsgTrackChanged = 1225,
    MsgEventsChanged = 1226,
    MsgEventDeleted = 1227,
    MsgEventInserted = 1228,
    MsgSongChanged = 1229,
    MsgPlayProgress = 1230,
    MsgCurrentEvent = 1233,
    MsgPosition = 1234,
    MsgEventSelection = 1235,
    MsgRedrawAll = 1236,
    MsgTrackSelection = 1237,
    MsgFromTo = 1238,
};

enum class BoxKind { Info, OkCancel, YesNo };
enum class BoxAnswer { Ok, Cancel, Yes, No };

// A text field of a dialog, as far as the core reads and writes it.
class TextField {
public:
    virtual ~TextField() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

class Host {
public:
    virtual ~Host() = default;
    // Shows a box captioned "Cantabrix Professional" and returns the button chosen.
    virtual BoxAnswer ShowBox(BoxKind kind, const std::string& text) = 0;
    // Closes the engine and ends the program; a test host may throw instead of returning.
    virtual void Fatal(const std::string& text) = 0;
    // Called with true when the outermost wait cursor starts and false when it ends.
    virtual void SetWaitCursor(bool on) = 0;
    virtual void SetMeterRange(uint16_t total) = 0;
    virtual void SetMeterPosition(uint16_t position) = 0;
    // The frame answers every program message with 0.
    virtual intptr_t SendToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // Shows a text in the frame's status line (playback problems that must not stop playing);
    // an empty text clears it. Hosts without a status line show nothing.
    virtual void SetStatusText(const std::string& text) { (void)text; }
};

// Installs the host (nullptr restores the quiet default host) and resets the progress state.
void SetHost(Host* host);
Host& CurrentHost();

// One printf-style argument. Integers of every width are carried as 64-bit values, so the
// conversion in the text decides how they are shown and no argument can be misread.
using MessageArg = std::variant<int64_t, uint64_t, std::string_view>;
struct MsgArg {
    MessageArg value;
    template <class T>
        requires std::is_integral_v<T>
    MsgArg(T v) : value(MessageArg(std::is_signed_v<T> ? MessageArg(int64_t(v)) : MessageArg(uint64_t(v)))) {}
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
    std::string Format(std::initializer_list<MsgArg> args) const;

private:
    uint32_t id_ = 0;
    std::string text_;
    bool verbatim_ = false;
};

// printf-style formatting of %d %i %u %x %X %c %s %% with flags, width, precision and the
// length modifiers l, ll, h, hh (which change nothing here).
std::string FormatPrintf(std::string_view format, std::initializer_list<MsgArg> args);

void ShowInfo(const Message& message, std::initializer_list<MsgArg> args = {});
// True when the user chose Cancel.
bool AskOkCancel(const Message& message, std::initializer_list<MsgArg> args = {});
// True unless the answer was Yes.
bool AskYesNo(const Message& message, std::initializer_list<MsgArg> args = {});
[[noreturn]] void FatalError(const Message& message, std::initializer_list<MsgArg> args = {});

intptr_t SendToFrame(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Puts the message in the status line.
void ShowStatusText(const Message& message, std::initializer_list<MsgArg> args = {});

// Shows the wait cursor for the lifetime of the object; nests.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Drives the status-row meter. A total of 0xFFFF leaves the range as it is; owner 1 is the
// song-position display of the transport, 0 every other caller; (0, 0, 0) hands the meter
// back to the song position.
void ShowOperationProgress(uint16_t position, uint16_t total, int owner);

// Reads a field as a signed integer in [min, max]; out-of-range or unreadable text is clamped,
// written back and reported.
int32_t ReadIntInRange(TextField& field, int32_t min, int32_t max);

}  // namespace cx
