// A ROL file built field by field in a test, so that a test shows only what matters to it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/rol_import.h"

namespace cx::testing {

// The tests use key 0 for a rest, which takes its duration but sounds nothing.
struct RolNote {
    uint16_t key, duration;
};
struct RolInstrumentEvent {
    uint16_t time;
    const char* name;
};
// Shared by the tempo, volume and pitch sections, which store their events alike: a 16-bit time
// and a 32-bit float, six bytes together.
struct RolFloatEvent {
    uint16_t time;
    float value;
};
struct RolVoice {
    std::vector<RolNote> notes;
    std::vector<RolInstrumentEvent> instruments;
    std::vector<RolFloatEvent> volumes;
    std::vector<RolFloatEvent> pitches;
};

// Builds a ROL file field by field, so that a test shows only what matters to it.
class RolFile {
  public:
    RolFile() {
        // The voices exist from the start, so a test can assign to voices[i] directly. Each has an
        // instrument but no notes.
        voices.resize(kRolVoices);
        for (RolVoice& v : voices) v.instruments = {{0, "piano1"}};
    }

    std::vector<uint8_t> Build() const {
        // The header starts as 182 zero bytes, and only the timebase and the beats per measure are
        // filled in.
        std::vector<uint8_t> out(182);
        out[44] = static_cast<uint8_t>(ticksPerBeat);
        out[45] = static_cast<uint8_t>(ticksPerBeat >> 8);
        out[46] = beatsPerMeasure;
        Name(out, markers[0]);
        Float(out, basicTempo);
        U16(out, static_cast<uint16_t>(tempos.size()));
        for (const RolFloatEvent& e : tempos) Event(out, e);
        for (const RolVoice& v : voices) {
            Name(out, markers[1]);
            uint32_t total = 0;
            for (const RolNote& n : v.notes) total += n.duration;
            // The number ahead of the notes is the sum of their durations, not their count: notes
            // lasting 4, 2, 3 and 1 write 10.
            U16(out, static_cast<uint16_t>(total));
            for (const RolNote& n : v.notes) {
                U16(out, n.key);
                U16(out, n.duration);
            }
            Name(out, markers[2]);
            U16(out, static_cast<uint16_t>(v.instruments.size()));
            for (const RolInstrumentEvent& e : v.instruments) {
                U16(out, e.time);
                char field[12] = {};
                // At most nine characters are copied, so the 12-byte field always ends in at least
                // three zeros.
                std::memcpy(field, e.name, std::min<size_t>(std::strlen(e.name), 9));
                out.insert(out.end(), field, field + 12);
            }
            Name(out, markers[3]);
            U16(out, static_cast<uint16_t>(v.volumes.size()));
            for (const RolFloatEvent& e : v.volumes) Event(out, e);
            Name(out, markers[4]);
            U16(out, static_cast<uint16_t>(v.pitches.size()));
            for (const RolFloatEvent& e : v.pitches) Event(out, e);
        }
        return out;
    }

    uint16_t ticksPerBeat = 48;
    uint8_t beatsPerMeasure = 3;
    float basicTempo = 120.0f;
    std::vector<RolFloatEvent> tempos{{0, 1.0f}};
    std::vector<RolVoice> voices;
    // In the order the sections are written. The last four serve every voice, so changing one
    // changes it in all voices.
    const char* markers[5] = {"Tempo", "Voix  0", "Timbre  0", "Volume  0", "Pitch  0"};

  private:
    static void U16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void Float(std::vector<uint8_t>& out, float f) {
        const uint32_t bits = std::bit_cast<uint32_t>(f);
        // Low byte first whatever the machine's own order: 1.0f is 3F800000 and goes out as 00 00
        // 80 3F.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    static void Name(std::vector<uint8_t>& out, const char* name) {
        char field[15] = {};
        // A longer name is cut to the 15 bytes, and one that fills them has no terminating zero.
        // "Tempo" is followed by ten zeros.
        std::memcpy(field, name, std::min(std::strlen(name), sizeof field));
        for (char c : field) out.push_back(static_cast<uint8_t>(c));
    }
    static void Event(std::vector<uint8_t>& out, const RolFloatEvent& e) {
        U16(out, e.time);
        Float(out, e.value);
    }
};

}  // namespace cx::testing
