#pragma once
// The one small interface between the program and the user's screen: message boxes (shown
// through ui/frame/message_box.h by the desktop program's windows; everything below them
// returns its messages instead), the wait cursor and the status-row meter; changes of the song go
// to the song's own subscribers (song_change.h). The desktop program, the command line tool and the
// tests each install their own host.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "song/message.h"

namespace cx {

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
    // Shows a text in the frame's status line (playback problems that must not stop playing);
    // an empty text clears it. Hosts without a status line show nothing.
    virtual void SetStatusText(const std::string& text) { (void)text; }
};

// Installs the host (nullptr restores the quiet default host) and resets the progress state.
void SetHost(Host* host);
Host& CurrentHost();

[[noreturn]] void FatalError(const Message& message, std::initializer_list<MsgArg> args = {});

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
// written back, and the limits are said in `report`.
int32_t ReadIntInRange(TextField& field, int32_t min, int32_t max, Report& report);

}  // namespace cx
