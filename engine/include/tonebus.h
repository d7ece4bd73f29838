/* The engine library's C interface. Every export returns its result code (1 success, 0 failure
 * with the reason kept for X13) unless stated; nothing throws across it. The sequencer binds
 * these names at run time. Lent blocks (TbBlock) stay the client's: the engine reads them until
 * X16 and never frees them. */
#ifndef TONEBUS_H
#define TONEBUS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(TONEBUS_BUILD)
#define TB_EXPORT __attribute__((visibility("default")))
#else
#define TB_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Window messages the engine sends to its client window. A 16-bit wParam value arrives
 * zero-extended (an event index of -1 is 0xFFFF). Where a message names a lent block (the
 * wParam of TbMsgMarker and TbMsgRecordBufferFull) it carries the block's data pointer;
 * TbMsgEngineInternal's lParam points into the engine and goes back to X31 unchanged. */
enum {
    TbMsgPlayState = 1124,
    TbMsgBeat = 1125,
    TbMsgTempo = 1126,
    TbMsgPlayEvent = 1127,
    TbMsgRecordOverflow = 1128,
    TbMsgRecordEcho = 1129,
    TbMsgRecordEnded = 1130,
    TbMsgSystemMessage = 1131,
    TbMsgEngineInternal = 1132,
    TbMsgTimer = 1133,
    TbMsgRecordBufferFull = 1134,
    TbMsgQueueReady = 1135,
    TbMsgSysexRecorded = 1136,
    TbMsgMarker = 1137,
    TbMsgFollowEvent = 1138,
    /* Devices the engine has open are gone for good: wParam says which (a TbLost... code),
     * lParam is 0. Playback goes on into nothing until the client stops it; the ports stay
     * configured until MIDI Configure (X11) chooses devices afresh. */
    TbMsgDeviceLost = 1139,
    TbMsgServerDevices = 1224
};

/* What TbMsgDeviceLost reports. TbLostJackServer: the JACK server stopped, and with it every
 * JACK MIDI port and the built-in synthesizer's JACK audio. */
enum { TbLostJackServer = 1 };

enum { TbEngineInfoSize = 172 };

/* X22's numbered options. A pair of On/Off numbers switches one setting; the Sync numbers choose
 * a sync mode; the filters named "...Filter" take a copy of the staging filter, which
 * TbOptStagingTypes (blocked type bits) and TbOptStagingControllers (highest << 8 | lowest
 * passing controller) build. The value is ignored where the option carries none. */
enum {
    TbOptThruOn = 0,
    TbOptThruOff = 1,
    TbOptSyncInternal = 2,
    TbOptSyncMidiClock = 3,
    TbOptSyncSmpte = 4,
    TbOptExternalStartOn = 5,
    TbOptExternalStartOff = 6,
    TbOptStartPosition = 7, /* in beats */
    TbOptStagingTypes = 13,
    TbOptInstallStaging = 14, /* on the track whose identifier is the value */
    TbOptStartStopOutputOn = 15,
    TbOptStartStopOutputOff = 16,
    TbOptClockOutputOn = 17,
    TbOptClockOutputOff = 18,
    TbOptMetronomePort = 19,
    TbOptImmediatePort = 20,
    TbOptClockPort = 21,
    TbOptThruPort = 22,
    TbOptSysexPort = 23,
    TbOptPlayNotifyFilter = 24,
    TbOptEchoFilter = 25,
    TbOptMinTimerPeriod = 26,
    TbOptInputBufferSize = 27,
    TbOptInputBufferCount = 28,
    TbOptLongBufferSize = 29,
    TbOptLongBufferCount = 30,
    TbOptRecordFilter = 31,
    TbOptSysexRecordingOn = 32,
    TbOptSysexRecordingOff = 33,
    TbOptTempoScale = 34, /* speed in thousandths */
    TbOptReportMask = 35,
    TbOptQueuedOn = 41,
    TbOptQueuedOff = 42,
    TbOptStagingControllers = 44,
    TbOptChaseController = 45, /* the controller number is the value */
    TbOptUnchaseController = 46,
    TbOptSyncJackTransport = 47 /* fails with 10 while no JACK server is connected */
};

/* The sync modes, in the order of TbOptSyncInternal .. TbOptSyncSmpte, then TbOptSyncJackTransport:
 * playback waits for the JACK transport to roll, follows its locates while it waits and stops
 * when it stops. */
enum { TbSyncInternal = 0, TbSyncMidiClock = 1, TbSyncSmpte = 2, TbSyncJackTransport = 3 };

/* X49's on/off switches. */
enum {
    TbSwThru = 0,
    TbSwExternalStart = 1,
    TbSwBeatMessages = 2,
    TbSwPlayNotify = 3, /* tempo, time signature and event notifications */
    TbSwEchoStream1 = 4,
    TbSwPrepareNotify = 5,
    TbSwStartStopOutput = 6,
    TbSwClockOutput = 7,
    TbSwSysexRecording = 8,
    TbSwQueued = 9,
    TbSwChaseAllControllers = 10,
    TbSwCoalesceBeats = 11,
    TbSwEchoStream2 = 12,
    TbSwSysexEchoForm = 13, /* TbMsgSysexRecorded instead of a bare TbMsgRecordEcho */
    TbSwSppOutput = 14,
    TbSwSppResponse = 15, /* chase on a received song position pointer */
    TbSwMarkers = 16,
    TbSwChaseOnStart = 17,
    TbSwFreewheel = 18
};

/* X38's per-track commands. TbCmdStartPosition and TbCmdStartClockAt need no track. */
enum {
    TbCmdStartPosition = 7, /* in ticks */
    TbCmdFilter = 14,
    TbCmdDelay = 36,
    TbCmdTranspose = 37,
    TbCmdChannel = 38,
    TbCmdVelocityOffset = 39,
    TbCmdRepeat = 40,
    TbCmdScheduleSwitch = 43,
    TbCmdFollow = 47,
    TbCmdStartClockAt = 48, /* system milliseconds */
    TbCmdChase = 49
};

/* X50's queries. */
enum {
    TbQuerySongPosition = 1,
    TbQueryElapsed = 2, /* milliseconds since playback started */
    TbQuerySmpteTime = 3,
    TbQuerySongClock = 4,
    TbQueryDrift = 5, /* microseconds */
    TbQueryLockTime = 6,
    TbQueryLockSmpte = 7
};

/* The kinds of TbMsgEngineInternal (its wParam), handed back to X31. */
enum {
    TbInternalLongDone = 0,
    TbInternalInputBuffer = 1,
    TbInternalRecordBuffer = 2,
    TbInternalReplacement = 3,
    TbInternalSwitchMuted = 4,
    TbInternalMci = 5
};

/* A client window: 0 is none. */
typedef uint16_t TbWindow;

/* A block of the client's memory lent to the engine: where it starts and how many bytes it has.
 * A message that names a block carries its data pointer. */
typedef struct TbBlock {
    void* data;
    uint32_t size;
} TbBlock;

/* How the engine reaches a client window. `send` is called only on a client thread from inside
 * an export (synchronous messages) and may call the engine again; `post` may be called from any
 * engine thread and must neither block nor call the engine. The two optional hooks let X48 and
 * X10 see the client's own message queue. */
typedef struct TbWindowProcs {
    intptr_t (*send)(void* ctx, TbWindow window, uint16_t message, uintptr_t wParam,
                     intptr_t lParam);
    bool (*post)(void* ctx, TbWindow window, uint16_t message, uintptr_t wParam, intptr_t lParam);
    /* Optional: true when the client thread has a message of its own waiting. */
    bool (*hasWaitingMessage)(void* ctx);
    /* Optional: removes the oldest posted TbMsgEngineInternal still waiting in the client's
     * queue; false when there is none. */
    bool (*takeEngineInternal)(void* ctx, uintptr_t* wParam, intptr_t* lParam);
} TbWindowProcs;

/* One fetched notification (X48). */
typedef struct TbNotification {
    TbWindow window;
    uint16_t message;
    uintptr_t wParam;
    intptr_t lParam;
} TbNotification;

/* Client windows. A window stays valid until it is unregistered; the procs are copied. */
TB_EXPORT TbWindow TbRegisterWindow(const TbWindowProcs* procs, void* ctx);
TB_EXPORT void TbUnregisterWindow(TbWindow window);

/* Library, ownership and errors. */
TB_EXPORT uint16_t MIDIVERSION(void* buffer, uint16_t length);
TB_EXPORT int16_t X34(void);
TB_EXPORT int16_t X40(TbWindow window);
TB_EXPORT int16_t X15(void);
TB_EXPORT int16_t X10(void);
TB_EXPORT int16_t X13(char* buffer, uint16_t size);
TB_EXPORT int16_t X05(TbWindow serverWindow);
TB_EXPORT int16_t X08(int16_t zero, int16_t kind, int32_t zero2);

/* Configuration and ports. */
TB_EXPORT int16_t X04(const char* configString);
TB_EXPORT int16_t X11(void);
TB_EXPORT intptr_t X12(TbWindow dialog, uint16_t message, uintptr_t wParam, intptr_t lParam);
TB_EXPORT uint16_t X39(int16_t port, char* buffer, uint16_t size);
TB_EXPORT int16_t X46(int16_t port, int16_t kind, void* buffer, uint16_t size);

/* Options. */
TB_EXPORT int16_t X22(uint16_t option, uint16_t value);
TB_EXPORT int16_t X49(uint16_t option, uint16_t on);
TB_EXPORT int16_t X21(int16_t timebase);
TB_EXPORT int16_t X43(int32_t microsecondsPerQuarter);
TB_EXPORT int16_t X20(int16_t beatsPerMinute);
TB_EXPORT int32_t X47(void);
TB_EXPORT int16_t X23(int32_t countIn, int16_t metronomeMode, int16_t clocksPerBeat,
                      int16_t beatsPerBar);
TB_EXPORT int16_t X33(int16_t which, int16_t channel, int16_t key, int16_t velocity);
TB_EXPORT int16_t X51(int16_t first, int16_t get, void* map, uint16_t size);
TB_EXPORT int16_t X54(uint16_t message, uintptr_t wParam, intptr_t lParam);

/* Playback. */
TB_EXPORT int16_t X41(TbBlock data, int32_t length, int16_t trackId);
TB_EXPORT int16_t X17(TbWindow window, TbBlock data, uint16_t length, int16_t trackId,
                      int32_t offset, int16_t transpose, int16_t channel, int16_t velocityOffset);
/* System times in milliseconds (command 48 here, query 6 of X50) are the low 32 bits of the
 * CLOCK_MONOTONIC millisecond count; subtract and compare them as 32-bit values. */
TB_EXPORT int16_t X38(int16_t command, int16_t trackId, int32_t value);
TB_EXPORT int16_t X36(TbBlock block, int16_t kind, int16_t trackId);
TB_EXPORT int16_t X45(void);
TB_EXPORT int16_t X26(TbWindow window);
TB_EXPORT int16_t X27(void);
TB_EXPORT int16_t X16(void);
TB_EXPORT int16_t X30(int16_t trackId);
/* X30 with the whole index: X30 answers its low 16 bits, which wrap on a track of more than
 * 32767 events. TbMsgFollowEvent's wParam carries the whole index too. */
TB_EXPORT int32_t TbEventIndex(int16_t trackId);
/* Queries 1 and 4 report the song position and clock that have sounded. The playing song's
 * notifications (TbMsgBeat, TbMsgPlayEvent, TbMsgTempo, TbMsgFollowEvent, TbMsgMarker, and the
 * MCI and silencing requests of TbMsgEngineInternal) are made when their event is handed to its
 * device, which is up to the engine's lookahead early: one timer period, or, when outputs want
 * their messages ahead (JACK, the synthesizer), their largest lead plus the longer of that lead
 * and the timer period, and a millisecond. The frequent ones (beats, events, tempo, follow,
 * markers) reach the client in batches, about every 15 ms. */
TB_EXPORT int32_t X50(int16_t query);
/* The engine time (CLOCK_MONOTONIC nanoseconds, or the virtual clock's) at which the marker of a
 * TbMsgMarker (its wParam and lParam) is due: the latest such marker posted and not asked about
 * before. -1 when it is not known (long overwritten by the markers posted since). */
TB_EXPORT int64_t TbMarkerDue(const void* block, intptr_t offset);

/* Recording. */
TB_EXPORT int16_t X19(TbBlock buffer, int16_t stream);
TB_EXPORT int32_t X37(int16_t stream);

/* Immediate output and system exclusive. */
TB_EXPORT int16_t X28(int16_t status, int16_t data1, int16_t data2);
TB_EXPORT int16_t X52(int16_t port, int16_t status, int16_t data1, int16_t data2);
TB_EXPORT int16_t X42(const void* data, int32_t length);
TB_EXPORT int16_t X18(const void* data, uint16_t length);
TB_EXPORT int16_t X53(TbWindow window, int16_t port, const void* data, int32_t length);
TB_EXPORT int16_t X44(TbBlock buffer);
TB_EXPORT int16_t X24(TbWindow window, TbBlock buffer);
TB_EXPORT int16_t X25(void);

/* Notification plumbing. X35 returns the timer identifier, 0 on failure. */
TB_EXPORT int16_t X48(TbNotification* next);
TB_EXPORT int16_t X31(uintptr_t kind, intptr_t pointer);
TB_EXPORT uint16_t X35(TbWindow window, uint16_t milliseconds, int16_t ignored);

/* Entries the engine's own threads run; no client calls them. X90 is one playback tick, X93 one
 * output retry, X91 one received short message (stamp in CLOCK_MONOTONIC nanoseconds), X92 a
 * long output buffer the device is done with: the engine's devices report that themselves, so
 * X92 only marks a header that a device holds as done and ignores any other pointer. */
TB_EXPORT void X90(void);
TB_EXPORT void X91(uint32_t message, int64_t stamp);
TB_EXPORT void X92(void* header);
TB_EXPORT void X93(void);

/* Runs one MCI command as a song's MCI event would (the Event List's Test button runs one this
 * way); a status command answers in `reply`. Returns 1, or 0 with code 30 and the MCI text for
 * X13. */
TB_EXPORT int16_t TbMciCommand(const char* command, char* reply, uint16_t size);

#ifdef __cplusplus
}
#endif

/* Devices block: declarations the device layer adds go below this line. */

#ifdef __cplusplus
extern "C" {
#endif

/* The SoundFont of the built-in synthesizer ("Cantabrix GM Synth"), used from the next open on;
 * null or "" goes back to the search ($CX_SOUNDFONT, then the system's General MIDI SoundFonts;
 * CX_SOUNDFONT=none turns the synthesizer off). Returns 1 when the file can be read, else 0 with
 * code 10. */
TB_EXPORT int16_t TbSetSoundFont(const char* path);

/* One preset of the built-in synthesizer's SoundFont: its bank (0 to 128; 128 holds the
 * percussion kits), its program (0 to 127) and its name, ending in a zero byte. */
typedef struct TbSynthPreset {
    uint16_t bank;
    uint8_t program;
    char name[24];
} TbSynthPreset;

/* The presets of the SoundFont the built-in synthesizer uses (the one TbSetSoundFont chose, or
 * the one the search finds), in ascending bank and program order. Writes up to `max` of them to
 * `out` (which may be null when `max` is 0) and returns how many there are; -1 with code 10
 * when there is no SoundFont or it cannot be read. */
TB_EXPORT int32_t TbSynthPresets(TbSynthPreset* out, int32_t max);

/* The devices a configuration text can name, as X04 and MIDI Configure list them: `kind`
 * TbDeviceOutput or TbDeviceInput, `index` from 0 in list order. Fills `info` with the listed
 * name, the checksum a configuration text names the device by, and whether the default
 * configuration ("D0,65535") picks it. While no port is configured, index 0 lists the devices
 * afresh. Returns 1, or 0 with code 10 past the end of the list. */
enum { TbDeviceOutput = 0, TbDeviceInput = 1 };
typedef struct TbDeviceInfo {
    char name[32];
    uint16_t checksum;
    bool isDefault;
} TbDeviceInfo;
TB_EXPORT int16_t TbListDevice(int16_t kind, uint16_t index, TbDeviceInfo* info);

/* Engine messages (the open-failure texts) are shown through this hook, on the client thread
 * inside the export that failed, as a box with `caption` and the error icon; "\n" are line
 * breaks. Without a hook they go to stderr. Null removes it. */
typedef void (*TbMessageHook)(void* ctx, const char* caption, const char* text);
TB_EXPORT void TbSetMessageHook(TbMessageHook hook, void* ctx);

/* The configuration dialog MIDICONFIGURE. The engine keeps its state and rules; the program's
 * user interface shows it. X11 calls `run`, which shows the dialog modally over the active
 * window, reports every user action through X12 and returns once `close` was called (returning
 * earlier counts as Cancel). `refresh` is called from inside X12 whenever the contents changed:
 * the UI then re-reads every control with the TbDialog functions. Without a registered UI, X11
 * fails with code 2 and says why on stderr. */
typedef struct TbDialogUi {
    void (*run)(void* ctx, TbWindow dialog);
    void (*refresh)(void* ctx, TbWindow dialog);
    void (*close)(void* ctx, TbWindow dialog);
} TbDialogUi;
TB_EXPORT void TbSetDialogUi(const TbDialogUi* ui, void* ctx);

enum {
    TbDlgOk = 1,
    TbDlgCancel = 2,
    TbDlgOutputPorts = 1000,    /* sorted list, multiple selection: "%2d. %s" per port */
    TbDlgInputPort = 1100,      /* drop-down list: "<none>", then every input device */
    TbDlgAvailablePorts = 1200, /* sorted list, multiple selection: unassigned outputs */
    TbDlgAdd = 1300,
    TbDlgDelete = 1400
};

/* Messages to X12. Their numbers are fixed: every client of X12 sends these. */
enum {
    TbDlgShown = 0x0110,   /* the dialog is shown: the engine answers with a refresh */
    TbDlgCommand = 0x0111, /* wParam = control, lParam = TbDlgClicked or TbDlgDoubleClicked */
    TbDlgSelect = 0x0401,  /* wParam = list, lParam = line (bits 15..0) | selected (bit 16);
                              for the drop-down the chosen line */
    TbDlgFocus = 0x0402    /* wParam = the control that now has the focus */
};
enum { TbDlgClicked = 0, TbDlgDoubleClicked = 2 };

/* The dialog template: caption, size and controls. Places and sizes count layout units: a unit
 * is a quarter of the dialog font's average character width across, an eighth of its height
 * down. */
enum { TbDlgLabel = 0, TbDlgList = 1, TbDlgDropDown = 2, TbDlgButton = 3, TbDlgDefaultButton = 4 };
typedef struct TbDialogItem {
    uint16_t id; /* 0 for labels */
    uint16_t kind;
    int16_t x, y, width, height;
    const char* text;
} TbDialogItem;
typedef struct TbDialogTemplate {
    const char* caption;
    int16_t width, height;
    uint16_t itemCount;
    const TbDialogItem* items;
} TbDialogTemplate;
TB_EXPORT const TbDialogTemplate* TbConfigDialogTemplate(void);

/* What the dialog shows now. Lines count from 0; a text is cut to size - 1 characters. */
TB_EXPORT uint16_t TbDialogLineCount(TbWindow dialog, uint16_t control);
TB_EXPORT bool TbDialogLine(TbWindow dialog, uint16_t control, uint16_t line, char* text,
                            uint16_t size);
TB_EXPORT bool TbDialogLineSelected(TbWindow dialog, uint16_t control, uint16_t line);
TB_EXPORT bool TbDialogEnabled(TbWindow dialog, uint16_t control);
TB_EXPORT uint16_t TbDialogFocus(TbWindow dialog);

/* The engine's audio stream (the built-in synthesizer plays into it; JACK's audio ports while the
 * JACK backend runs, else the system's sound server, else a silent driver). Sources mix into it:
 * `mix` runs on the audio thread and must not block, lock or allocate; it adds `frames`
 * interleaved stereo frames into `buffer`, whose first frame sounds at `start` (CLOCK_MONOTONIC
 * nanoseconds). TbAddAudioSource starts the stream when needed and returns the source's number
 * (0 when no stream could be opened or all eight places are taken); TbRemoveAudioSource returns
 * once `mix` is no longer called. */
typedef void (*TbAudioMix)(void* ctx, float* buffer, uint32_t frames, int64_t start,
                           uint32_t sampleRate);
TB_EXPORT int16_t TbAddAudioSource(TbAudioMix mix, void* ctx);
TB_EXPORT void TbRemoveAudioSource(int16_t source);

/* Whether the audio stream runs but nothing can be heard: no sound device could be opened, so it
 * plays into a silent driver (one asked for with SDL_AUDIODRIVER does not count). False while the
 * stream is stopped. */
TB_EXPORT bool TbAudioSilent(void);

/* Offline rendering: the audio stream without a device, as fast as the caller pulls it.
 * TbRenderBegin puts the engine on its virtual clock (time moves only through the pulls) and the
 * stream in render mode at `sampleRate` (8000 to 192000) with blocks of `blockFrames` (64 to
 * 8192). It must come before the built-in synthesizer is opened (X04): it fails with code 11
 * while the stream runs, and with 10 for a rate or block size out of range. Each TbRenderPull
 * mixes the next block of every source (the synthesizer, the client's sources) into `buffer`
 * (blockFrames interleaved stereo frames) and returns the engine time of its first frame (-1
 * when not rendering). The engine runs a block ahead of the mix: before mixing, the pull moves
 * the clock to the end of the block after it, so what a client does with the notifications it
 * fetches between two pulls (a WAVE marker, say) lands in time. TbRenderEnd goes back to the
 * real clock; the stream returns to its devices once its sources are gone (X34). */
TB_EXPORT int16_t TbRenderBegin(uint32_t sampleRate, uint32_t blockFrames);
TB_EXPORT int64_t TbRenderPull(float* buffer);
TB_EXPORT void TbRenderEnd(void);
/* The cores the built-in synthesizer renders on when it is opened on a rendering stream, each
 * with a synthesizer instance of its own that plays a share of the notes; 0 (the default) is
 * the machine's cores, up to eight. Used from the next open on. */
TB_EXPORT void TbSetRenderCores(uint16_t cores);

#ifdef __cplusplus
}
#endif

#endif
