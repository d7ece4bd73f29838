#pragma once
// The program's options, with the keys and defaults of the settings file. This is plain data:
// the song model, the transport and the windows read it; the settings file reader and writer
// fill and store it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cx {

struct Settings {
    // "Editor": MIDI, recording and synchronisation.
    uint16_t thru = 0;   // Thru
    uint16_t remap = 0;  // Remap: 0 unchanged, 1 follow track, 2 by RemapCh
    std::array<uint8_t, 16> remapCh{0, 1, 2,  3,  4,  5,  6,  7,
                                    8, 9, 10, 11, 12, 13, 14, 15};  // RemapCh
    uint8_t recFltr = 100;                                          // RecFltr
    uint16_t sysExcl = 0;                                           // SysExcl
    uint16_t realTime = 0;                                          // RealTime: wait for MIDI Start
    uint16_t syncMode = 0;              // SyncMode: 0 internal, 1 MIDI, 2 SMPTE, 3 JACK transport
    uint16_t sendRT = 0;                // SendRT
    uint16_t sendClk = 0;               // SendClk
    uint16_t sendSPP = 0;               // SendSPP
    uint16_t useSPP = 0;                // UseSPP
    uint16_t chase = 1;                 // Chase
    uint16_t freeWhl = 0;               // FreeWhl
    uint16_t timer = 3;                 // Timer, 1..20 ms
    uint16_t thruPort = 0;              // ThruPort
    uint16_t rtPort = 0;                // RTPort
    uint16_t sysXPort = 0;              // SysXPort
    uint16_t sysExSize = 64;            // SysExSize, kilobytes
    uint16_t sxDelay = 100;             // SXDelay, ms
    std::string sxExt = "SYX";          // SXExt
    uint16_t metro = 0;                 // Metro: 0 off, 1 on, 2 accented
    uint16_t countIn = 0;               // CountIn, 0..20 beats
    uint16_t recOnly = 0;               // RecOnly
    uint16_t metPort = 0;               // MetPort
    uint16_t metCh1 = 9, metCh2 = 9;    // MetCh1, MetCh2
    uint16_t metNt1 = 36, metNt2 = 56;  // MetNt1, MetNt2
    uint16_t metVc1 = 64, metVc2 = 64;  // MetVc1, MetVc2
    uint16_t aReset = 1;                // AReset
    uint16_t aRewind = 1;               // ARewind

    // "Editor": editing, display and files.
    uint16_t timeFmt = 3;   // TimeFmt, 0..4
    uint16_t patchBse = 1;  // PatchBse
    int16_t middleC = 0;    // MiddleC: octave shown for middle C is this + 5
    uint16_t veloc = 4;     // Veloc, 1..8
    std::array<int32_t, 4> noteClr{0, 16711680, 0, 255};  // NoteClr1..NoteClr4, 0x00BBGGRR
    uint16_t wavePrep = 2;                                // WAVEPrep, beats
    uint16_t relStart = 0;                                // RelStart
    uint16_t velocity = 0;                                // Velocity
    uint16_t dashes = 1;                                  // Dashes
    uint16_t snap = 1;                                    // Snap
    uint16_t clef = 3;               // Clef bits 1 treble, 2 bass, 4 alto (a stored 7 reads as 3)
    uint16_t noteX = 16, noteY = 5;  // NoteX, NoteY
    uint16_t numKeys = 76, velocKey = 64;    // NumKeys, VelocKey
    uint16_t triplet = 0, dotted = 0;        // Triplet, Dotted
    uint16_t soundIt = 1;                    // SoundIt
    uint16_t sortPatch = 0;                  // SortPatch
    uint16_t useBank = 1;                    // UseBank
    uint16_t warnCache = 0;                  // WarnCache
    uint16_t warnFile = 1;                   // WarnFile
    uint16_t warnSysEx = 0;                  // WarnSysEx
    uint16_t warnCX = 1;                     // WarnCX
    uint16_t useBAK = 1;                     // UseBAK
    uint16_t textEncoding = 0;               // TextEncoding of song texts: 0 automatic, 1 UTF-8,
                                             // 2 Windows-1252, 3 Shift-JIS
    uint16_t rolPWhl = 1, rolSvPat = 1;      // ROLPWhl, ROLSvPat
    uint16_t svSetting = 0;                  // SvSetting
    uint16_t version = 0;                    // Version (written as 768)
    std::string path = ".";                  // Path
    std::array<std::string, 4> recentFiles;  // File1..File4
    uint16_t curWnd = 0;                     // CurWnd

    // "TONEBUS"
    std::string config = "D0,0";  // Config

    // Not stored in the settings file, but an option all the same: how keys are named
    // (follow the song key, sharps, flats).
    enum class NoteNamePref : uint8_t { FollowKey, Sharps, Flats };
    NoteNamePref noteNamePref = NoteNamePref::FollowKey;
};

inline constexpr uint16_t kSettingsVersion = 768;

// The options as a fresh settings file gives them: what a song is read, shown and written
// under until its owner gives it options of its own. There is no other shared instance: the
// program, the command line tool and each test hold their own.
const Settings& DefaultSettings();

// Hexadecimal text: blanks and line breaks are skipped, ";" comments to the end of the line,
// two digits make a byte, a single digit followed by anything else makes a byte of its own.
// Any other character makes the whole text invalid (0 bytes). Reads at most `max` bytes.
size_t ParseHexBytes(std::string_view text, uint8_t* out, size_t max);
// "%02X " per byte with spaces, "%02X" without.
std::string FormatHexBytes(const uint8_t* bytes, size_t count, bool spaces);

}  // namespace cx
