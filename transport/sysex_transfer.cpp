/*
 * Moves system-exclusive data between a caller's buffer and the engine, one transfer at a time. A
 * receive collects into a private block and is copied to the caller's buffer at the stop, only if
 * it fits. A send goes out in pieces: SendStep hands one over and starts a timer, whose message
 * calls it again until StopSend closes the transfer. Only pointers to the caller's buffers are
 * kept, so these must outlive the transfer.
 */
#include "transport/sysex_transfer.h"

#include <algorithm>
#include <cstdio>

namespace cx {

namespace {

// The engine's code for "no input device".
constexpr int16_t kNeedsInput = 21;
constexpr uint16_t kSysexPortOption = 23;

std::string Bytes(const char* format, size_t a, size_t b = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long>(a),
                  static_cast<unsigned long>(b));
    return text;
}

}  // namespace

SysexTransfer::SysexTransfer(Transport& transport, const EngineApi& engine)
    : transport_(transport), engine_(engine) {}

SysexTransfer::~SysexTransfer() {
    if (receiving_) StopReceive(nullptr);
    if (sending_) StopSend();
}

std::string SysexTransfer::EngineFailure(const char* what) {
    char text[200] = {};
    // The code is read before the claim is given up, so that giving it up cannot affect what is
    // reported.
    const int16_t code = engine_.LastError(text, sizeof text);
    transport_.ClaimEngine(nullptr, ClaimMode::Reclaim);
    if (code == kNeedsInput)
        return "A System Exclusive Receive operation cannot be done without an input MIDI "
               "device.  Please use MIDI Configure to select an input device.";
    char message[300];
    std::snprintf(message, sizeof message, "%s  The error code is %d.", what, code);
    return message;
}

std::string SysexTransfer::StartReceive(SysexBuffer& buffer, int port,
                                        const std::vector<uint8_t>& request) {
    if (Busy()) return {};
    // One byte more than the buffer holds: a dump of exactly the buffer's size fills it, and
    // only a count past it says that bytes were dropped.
    capture_.assign(buffer.Capacity() + 1, 0);
    if (!transport_.ClaimEngine(this, ClaimMode::ReclaimShowingErrors))
        return "An error occured trying to start the operation.  The error code is 0.";
    engine_.SetOption(kSysexPortOption, static_cast<uint16_t>(port));
    const TbBlock capture{capture_.data(), static_cast<uint32_t>(capture_.size())};
    if (engine_.StartRawReceive(capture) != 1)
        return EngineFailure("An error occured trying to start the operation.");
    receiveBuffer_ = &buffer;
    receiving_ = true;
    // The request goes out last, when the receiver is already running, so the start of the
    // device's answer is not missed.
    if (!request.empty()) engine_.SendSysex(request.data(), static_cast<int32_t>(request.size()));
    return {};
}

size_t SysexTransfer::ReceivedBytes() const {
    // After the stop the count comes from the caller's buffer, which must therefore still exist
    // whenever the status is asked for.
    if (!receiving_) return receiveBuffer_ ? receiveBuffer_->Length() : 0;
    const int32_t count = engine_.RecordedBytes(0);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

std::string SysexTransfer::ReceiveStatus() const {
    const size_t count = ReceivedBytes();
    // The block's size less its spare byte is the buffer's capacity. With a capacity of 65536 the
    // text appears from 65536 bytes on, although a dump of exactly that size is still accepted at
    // the stop.
    if (receiving_ && count >= capture_.size() - 1) return "Buffer Full!";
    return Bytes("%lu bytes in buffer", count);
}

std::string SysexTransfer::StopReceive(std::string* status) {
    if (!receiving_) {
        if (status) *status = ReceiveStatus();
        return {};
    }
    // The count is read after the engine let go of the block, so that it covers every byte
    // the input handed over before the stop.
    engine_.StopRawReceive();
    const int32_t got = engine_.RecordedBytes(0);
    const size_t count = got > 0 ? static_cast<size_t>(got) : 0;
    receiving_ = false;
    engine_.LastError();
    transport_.ClaimEngine(nullptr, ClaimMode::Reclaim);
    std::string refusal;
    if (count == 0) {
        refusal = "Nothing was received; the buffer is as it was.";
    } else if (count > receiveBuffer_->Capacity()) {
        // It takes the spare byte to get here: with a capacity of 65536, a count of 65537 is
        // refused and reported as 64K.
        refusal = Bytes(
            "The dump did not fit in the %luK buffer; the buffer is as it was.  "
            "Increase the size of the buffer using the MIDI System Exclusive "
            "Customize command and try again.",
            receiveBuffer_->Capacity() / 1024);
    } else {
        std::copy(capture_.begin(), capture_.begin() + static_cast<std::ptrdiff_t>(count),
                  receiveBuffer_->Data());
        receiveBuffer_->SetLength(count);
    }
    // Clearing alone would keep the memory allocated until the next receive.
    capture_.clear();
    capture_.shrink_to_fit();
    if (status) *status = Bytes("%lu bytes in buffer", receiveBuffer_->Length());
    return refusal;
}

std::string SysexTransfer::StartSend(const SysexBuffer& buffer, int port, int delayMs) {
    if (Busy()) return {};
    if (!transport_.ClaimEngine(this, ClaimMode::ReclaimShowingErrors))
        return "An error occured trying to start the operation.  The error code is 0.";
    engine_.SetOption(kSysexPortOption, static_cast<uint16_t>(port));
    // Raw receive without a buffer keeps the engine from playing while the dump goes out.
    if (engine_.StartRawReceive(TbBlock{nullptr, 0}) != 1)
        return EngineFailure("An error occured trying to start the operation.");
    // The pieces are offsets into the caller's buffer, read again at each step, so its contents
    // and length must not change until the send ends.
    sendBuffer_ = &buffer;
    pieces_ = SplitSysexMessages(buffer.Data(), buffer.Length());
    next_ = sent_ = 0;
    // A delay of 0 becomes 1 and 5000 becomes 1000, so the timer is not asked for an empty pause.
    delayMs_ = static_cast<uint16_t>(std::clamp(delayMs, 1, 1000));
    sending_ = true;
    if (onStatus) onStatus("0 bytes sent");
    // The first piece goes out within this call. With one piece or none the whole send ends here,
    // and onSendEnded runs before StartSend returns.
    SendStep();
    return {};
}

void SysexTransfer::SendStep() {
    if (!sending_) return;
    if (next_ < pieces_.size()) {
        const SysexPiece piece = pieces_[next_++];
        engine_.SendSysex(sendBuffer_->Data() + piece.offset, static_cast<int32_t>(piece.length));
        sent_ += piece.length;
        if (onStatus) onStatus(Bytes("%lu of %lu bytes sent", sent_, sendBuffer_->Length()));
    }
    // No pause follows the last piece. The transfer is closed before the callback, which finds
    // sending_ false and the claim given up.
    if (next_ >= pieces_.size()) {
        StopSend();
        if (onSendEnded) onSendEnded({});
        return;
    }
    // The next piece depends entirely on this timer, so a send that cannot get one is ended
    // instead of being left waiting.
    timer_ = engine_.StartTimer(transport_.Window(), delayMs_);
    if (timer_ == 0) {
        StopSend();
        if (onSendEnded) onSendEnded("A timer could not be obtained for the send operation.");
    }
}

std::string SysexTransfer::StopSend() {
    if (!sending_) return {};
    sending_ = false;
    timer_ = 0;
    std::string error;
    char text[200] = {};
    if (engine_.StopRawReceive() != 1) {
        // The text is fetched while the engine is still claimed, before the call below gives it
        // up.
        engine_.LastError(text, sizeof text);
        error = text;
    }
    transport_.ClaimEngine(nullptr, ClaimMode::Reclaim);
    return error;
}

void SysexTransfer::OnEngineMessage(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    // These messages go back to the engine whether or not a transfer is running.
    if (message == TbMsgEngineInternal) {
        engine_.HandBack(wParam, lParam);
        return;
    }
    // Only the pause this send is waiting for: a stopped send's timer may still run out.
    if (message == TbMsgTimer && sending_ && timer_ != 0 && wParam == timer_) {
        // Cleared first, because SendStep may store a new timer; a repeat of the old message then
        // no longer matches.
        timer_ = 0;
        SendStep();
    }
}

}  // namespace cx
