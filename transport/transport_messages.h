#pragma once
// The numbered messages the transport shows (the program's string table), and the engine's
// error codes it acts on.

#include <cstdint>

namespace cx {

enum TransportMessage : uint32_t {
    kMsgIncompatibleEngine = 8089,
    kMsgStopFailed = 8116,
    kMsgTakeMemory = 8117,
    kMsgRecordOverflow = 8118,
    kMsgNoRoomToRecord = 8119,
    kMsgStepRecording = 8120,
    kMsgDevicesInUse = 8121,
    kMsgBadTimebase = 8122,
    kMsgNoRecordMemory = 8123,
    kMsgNoInputDevice = 8124,
    kMsgRecordSetupFailed = 8125,
    kMsgTrackSetupFailed = 8126,
    kMsgNothingRecorded = 8127,
    kMsgStartTooLate = 8128,
    kMsgWaitingForLock = 8130,
};

enum EngineError : int16_t {
    kErrNotConfigured = 2,
    kErrNotRunning = 8,
    kErrInvalid = 10,
    kErrPatchesNotCached = 25,
    kErrLostLock = 28,
    kErrWaitingLock = 29,
};

}  // namespace cx
