/* The engine library's exports for tests: a virtual clock, the loopback devices and stand-ins
 * for the audio output and the server thread. The library always has them; only tests (and the
 * sequencer's own picture checks, which read the loopback outputs) call them. */
#ifndef TONEBUS_TEST_H
#define TONEBUS_TEST_H

#include "tonebus.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Test support. The virtual clock stops the engine's timer thread: time moves only through
 * TbTestAdvance, which runs every due tick, retry and timer on the caller's thread and then
 * delivers the notifications they produced, so results are exact. */
typedef struct TbSentMessage {
    int64_t due;      /* engine milliseconds at which the message is to sound */
    uint32_t message; /* short message: status, data 1, data 2 from the low byte up; 0 for long */
    uint32_t length;  /* long message: its byte count (the bytes are kept, see below) */
    int64_t dueNanos; /* the due time exactly, in nanoseconds */
    int64_t sentAt;   /* engine milliseconds at which the engine handed the message over */
} TbSentMessage;

TB_EXPORT void TbTestUseVirtualClock(int64_t startMilliseconds);
TB_EXPORT void TbTestUseRealClock(void);
TB_EXPORT void TbTestAdvance(uint32_t milliseconds);
TB_EXPORT int64_t TbTestNow(void);
/* True on the thread running tick code, while it runs it. */
TB_EXPORT bool TbTestInTick(void);
/* Loopback outputs: 0 is "Tonebus Loopback A" (caches patches), 1 "Tonebus Loopback B". */
TB_EXPORT size_t TbTestLoopbackRead(int16_t output, TbSentMessage* out, size_t capacity);
TB_EXPORT size_t TbTestLoopbackLongData(int16_t output, size_t index, uint8_t* out,
                                        size_t capacity);
TB_EXPORT void TbTestLoopbackClear(void);
/* While on, the output reports "not ready" to every message. */
TB_EXPORT void TbTestLoopbackRefuse(int16_t output, bool refuse);
/* How far ahead the output wants its messages (0 at first). Like a device that places messages
 * ahead, at a stop it removes what it holds to sound from the engine's cut on (the stop's time
 * plus the largest lead of the open outputs). */
TB_EXPORT void TbTestLoopbackLead(int16_t output, uint32_t milliseconds);
/* While on, the output keeps the done calls of the system-exclusive messages it takes, as a
 * device still sending them would; TbTestLoopbackReleaseLong makes every call it kept. */
TB_EXPORT void TbTestLoopbackHoldLong(int16_t output, bool hold);
TB_EXPORT void TbTestLoopbackReleaseLong(int16_t output);
/* Programs (bit p of words[p / 16]) the caching output refuses to cache. */
TB_EXPORT void TbTestLoopbackUncachable(const uint16_t programWords[8]);
/* Feed one short message, or one system-exclusive message (all its bytes, F0 first), to the
 * loopback input as if it had arrived now; under the virtual clock the engine has handled it when
 * the call returns. */
TB_EXPORT void TbTestLoopbackFeed(uint32_t message);
TB_EXPORT void TbTestLoopbackFeedLong(const uint8_t* data, size_t size);
/* Reports the loss `what` (a TbLost... code) as a backend whose devices went away would; the
 * loopback itself goes on working. */
TB_EXPORT void TbTestLoopbackLose(uint16_t what);
/* Installs (or removes) an audio output that plays nothing but answers like a real one. */
TB_EXPORT void TbTestUseFakeAudio(bool on);
/* false runs every device open and close in the calling thread, as without a server. */
TB_EXPORT void TbTestUseServerThread(bool on);

#ifdef __cplusplus
}
#endif

#endif
