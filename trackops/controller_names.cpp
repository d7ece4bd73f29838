/*
 * Supplies the names of the 128 MIDI controller numbers and the text that shows one of them.
 * MakeNames fills a table indexed by controller number, which initialises kControllerNames, and
 * ControllerText reads its names from there. A number without a name holds an empty string, not a
 * null pointer, so a name can be appended without a check.
 */
#include <string>

#include "trackops/value_ops.h"

namespace cx {

namespace {

constexpr std::array<const char*, 128> MakeNames() {
    std::array<const char*, 128> n{};
    // The braces above leave null pointers, and appending one to a std::string is undefined, so
    // the gaps are filled before the names are set.
    for (auto& name : n) name = "";
    n[0] = "Bank Select";
    n[1] = "Modulation Controller";
    n[2] = "Breath Controller";
    n[4] = "Foot Controller";
    n[5] = "Portamento Time";
    n[6] = "Data Entry";
    n[7] = "Volume";
    n[8] = "Balance Controller";
    n[10] = "Panpot";
    n[11] = "Expression";
    n[16] = "General Purpose #1";
    n[17] = "General Purpose #2";
    n[18] = "General Purpose #3";
    n[19] = "General Purpose #4";
    // Numbers 32 to 51 name the low-order halves of the controllers 32 below them: 39 belongs to
    // 7.
    n[32] = "Bank Select LSB";
    n[33] = "Modulation Controller LSB";
    n[34] = "Breath Controller LSB";
    n[36] = "Foot Controller LSB";
    n[37] = "Portamento Time LSB";
    n[38] = "Data Entry LSB";
    n[39] = "Main Volume LSB";
    n[40] = "Balance Controller LSB";
    n[42] = "Pan Controller LSB";
    n[43] = "Expression Controller LSB";
    n[48] = "General Purpose #1 LSB";
    n[49] = "General Purpose #2 LSB";
    n[50] = "General Purpose #3 LSB";
    n[51] = "General Purpose #4 LSB";
    n[64] = "Damper Pedal (Sustain)";
    n[65] = "Portamento Pedal";
    n[66] = "Sostenuto Pedal";
    n[67] = "Soft Pedal";
    n[69] = "Hold 2";
    n[80] = "General Purpose #5";
    n[81] = "General Purpose #6";
    n[82] = "General Purpose #7";
    n[83] = "General Purpose #8";
    n[91] = "External Effects Depth";
    n[92] = "Tremolo Depth";
    n[93] = "Chorus Depth";
    n[94] = "Celeste (Detune) Depth";
    n[95] = "Phaser Depth";
    n[96] = "Data Increment";
    n[97] = "Data Decrement";
    n[98] = "NRPN LSB";
    n[99] = "NRPN MSB";
    n[100] = "RPN LSB";
    n[101] = "RPN MSB";
    n[121] = "Reset All Controllers";
    n[122] = "Local Control On/Off";
    n[123] = "All Notes Off";
    n[124] = "Omni Mode Off";
    n[125] = "Omni Mode On";
    n[126] = "Mono Mode On";
    n[127] = "Poly Mode On";
    return n;
}

}  // namespace

const std::array<const char*, 128> kControllerNames = MakeNames();

// The range is checked before the table is indexed, and the number is shown in any case: 7 gives
// "7: Volume", 200 gives "200: ".
std::string ControllerText(int number) {
    const char* name = number >= 0 && number < 128 ? kControllerNames[number] : "";
    return std::to_string(number) + ": " + name;
}

}  // namespace cx
