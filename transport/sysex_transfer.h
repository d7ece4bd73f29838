#pragma once
// The librarian's transfers through the engine: receiving a dump into the buffer by raw
// receive (after sending the request, if there is one), and sending the buffer message by
// message with a pause between them, paced by a one-shot timer of the window's thread so that
// the user interface never waits. While a transfer runs it owns the engine's notifications.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "patches/sysex_buffer.h"
#include "transport/transport.h"

namespace cx {

class SysexTransfer final : public EngineListener {
  public:
    SysexTransfer(Transport& transport, const EngineApi& engine);
    ~SysexTransfer() override;
    SysexTransfer(const SysexTransfer&) = delete;
    SysexTransfer& operator=(const SysexTransfer&) = delete;

    bool Receiving() const { return receiving_; }
    bool Sending() const { return sending_; }
    bool Busy() const { return receiving_ || sending_; }

    // Captures what the input delivers, after sending `request` on `port` when it is not
    // empty. The capture goes to a block of the buffer's size and replaces the buffer's
    // contents only at the stop, when something arrived and all of it fitted, so a device that
    // never answers or a dump too big loses nothing. Empty on success, else the message.
    std::string StartReceive(SysexBuffer& buffer, int port, const std::vector<uint8_t>& request);
    // Bytes received so far.
    size_t ReceivedBytes() const;
    // The status text while receiving: "Buffer Full!" or "%lu bytes in buffer".
    std::string ReceiveStatus() const;
    // Ends the capture. `status` gets the status text; the result is empty, or the message
    // that says why the buffer kept its old contents.
    std::string StopReceive(std::string* status = nullptr);

    // Sends the buffer's messages on `port`, `delayMs` (0 to 1000; at least 1) apart.
    std::string StartSend(const SysexBuffer& buffer, int port, int delayMs);
    // Ends sending early, or after the last message. The status text.
    std::string StopSend();

    // "%lu of %lu bytes sent" after every message; the end of the send.
    std::function<void(const std::string& status)> onStatus;
    std::function<void(const std::string& error)> onSendEnded;
    void OnEngineMessage(uint16_t message, uintptr_t wParam, intptr_t lParam) override;

  private:
    void SendStep();
    std::string EngineFailure(const char* what);

    Transport& transport_;
    const EngineApi& engine_;
    SysexBuffer* receiveBuffer_ = nullptr;
    std::vector<uint8_t> capture_;
    const SysexBuffer* sendBuffer_ = nullptr;
    bool receiving_ = false, sending_ = false;
    std::vector<SysexPiece> pieces_;
    size_t next_ = 0, sent_ = 0;
    uint16_t delayMs_ = 1;
    uint16_t timer_ = 0;  // the engine's identifier of the pause under way
};

}  // namespace cx
