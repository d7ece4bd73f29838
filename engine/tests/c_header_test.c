/* Compiles the engine's interface and its test exports as plain C and checks the information
 * block's size. */
#include "tonebus.h"
#include "tonebus_test.h"

int main(void) {
    unsigned char info[TbEngineInfoSize];
    uint16_t version = MIDIVERSION(info, (uint16_t)sizeof info);
    int size = info[0] | (info[1] << 8);
    return version >= 0x0241 && size == TbEngineInfoSize ? 0 : 1;
}
