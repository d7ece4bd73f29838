/*
 * Translates between a MIDI short message packed into 32 bits and the event structure the ALSA
 * sequencer carries, keeping no state and calling no device. The encoder tries channel messages
 * first, then the three system messages that carry data, and last a table of those without data.
 * The decoder makes the same distinctions by event type and rebuilds the packed form through one
 * helper that masks each field.
 */
#include "engine/devices/alsa_seq_codec.h"

namespace tb {

namespace {

// One table serves both directions, searched by status when encoding and by type when decoding, so
// a status or a type may appear in it only once.
struct SystemEvent {
    uint8_t status;
    snd_seq_event_type_t type;
};

// System messages without data map one to one onto an event type.
constexpr SystemEvent kSystemEvents[] = {
    {0xF6, SND_SEQ_EVENT_TUNE_REQUEST}, {0xF8, SND_SEQ_EVENT_CLOCK}, {0xFA, SND_SEQ_EVENT_START},
    {0xFB, SND_SEQ_EVENT_CONTINUE},     {0xFC, SND_SEQ_EVENT_STOP},  {0xFE, SND_SEQ_EVENT_SENSING},
    {0xFF, SND_SEQ_EVENT_RESET},
};

// The masks keep an oversized value in a received event from spilling into the neighbouring byte.
// Status 0x90 with data 60 and 100 packs to 0x643C90.
uint32_t Pack(unsigned status, unsigned data1, unsigned data2) {
    return (status & 0xFF) | ((data1 & 0x7F) << 8) | ((data2 & 0x7F) << 16);
}

}  // namespace

bool EncodeAlsaShortMessage(uint32_t message, snd_seq_event_t& event) noexcept {
    const auto status = static_cast<uint8_t>(message & 0xFF);
    const auto data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    const auto data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
    const auto channel = static_cast<uint8_t>(status & 0x0F);
    switch (status & 0xF0) {
        case 0x80:
            snd_seq_ev_set_noteoff(&event, channel, data1, data2);
            return true;
        case 0x90:
            snd_seq_ev_set_noteon(&event, channel, data1, data2);
            return true;
        case 0xA0:
            snd_seq_ev_set_keypress(&event, channel, data1, data2);
            return true;
        case 0xB0:
            snd_seq_ev_set_controller(&event, channel, data1, data2);
            return true;
        case 0xC0:
            snd_seq_ev_set_pgmchange(&event, channel, data1);
            return true;
        case 0xD0:
            snd_seq_ev_set_chanpress(&event, channel, data1);
            return true;
        case 0xE0:
            // MIDI centres the bend at 8192 and ALSA at 0: data bytes 0 and 64 give 64 * 128 + 0 -
            // 8192 = 0. The full range is -8192 to 8191.
            snd_seq_ev_set_pitchbend(&event, channel, ((data2 << 7) | data1) - 8192);
            return true;
        default:
            break;
    }
    // From 0xF0 up the low nibble belongs to the status instead of naming a channel, so the whole
    // byte is compared.
    switch (status) {
        case 0xF1:
            event.type = SND_SEQ_EVENT_QFRAME;
            snd_seq_ev_set_fixed(&event);
            event.data.control.value = data1;
            return true;
        case 0xF2:
            event.type = SND_SEQ_EVENT_SONGPOS;
            snd_seq_ev_set_fixed(&event);
            event.data.control.value = (data2 << 7) | data1;
            return true;
        case 0xF3:
            event.type = SND_SEQ_EVENT_SONGSEL;
            snd_seq_ev_set_fixed(&event);
            event.data.control.value = data1;
            return true;
        default:
            break;
    }
    for (const SystemEvent& system : kSystemEvents) {
        if (system.status == status) {
            event.type = system.type;
            snd_seq_ev_set_fixed(&event);
            return true;
        }
    }
    return false;
}

uint32_t DecodeAlsaShortMessage(const snd_seq_event_t& event) noexcept {
    const auto& note = event.data.note;
    const auto& control = event.data.control;
    switch (event.type) {
        case SND_SEQ_EVENT_NOTEOFF:
            return Pack(0x80 | (note.channel & 0x0F), note.note, note.velocity);
        case SND_SEQ_EVENT_NOTEON:
            return Pack(0x90 | (note.channel & 0x0F), note.note, note.velocity);
        case SND_SEQ_EVENT_KEYPRESS:
            return Pack(0xA0 | (note.channel & 0x0F), note.note, note.velocity);
        case SND_SEQ_EVENT_CONTROLLER:
            return Pack(0xB0 | (control.channel & 0x0F), control.param, control.value);
        case SND_SEQ_EVENT_PGMCHANGE:
            return Pack(0xC0 | (control.channel & 0x0F), control.value, 0);
        case SND_SEQ_EVENT_CHANPRESS:
            return Pack(0xD0 | (control.channel & 0x0F), control.value, 0);
        case SND_SEQ_EVENT_PITCHBEND: {
            // Undoes the encoder's shift: a bend of 0 becomes 8192, which splits into data bytes 0
            // and 64.
            const unsigned bend = static_cast<unsigned>(control.value + 8192) & 0x3FFF;
            return Pack(0xE0 | (control.channel & 0x0F), bend & 0x7F, bend >> 7);
        }
        case SND_SEQ_EVENT_QFRAME:
            return Pack(0xF1, control.value, 0);
        case SND_SEQ_EVENT_SONGPOS:
            return Pack(0xF2, control.value & 0x7F, (control.value >> 7) & 0x7F);
        case SND_SEQ_EVENT_SONGSEL:
            return Pack(0xF3, control.value, 0);
        default:
            break;
    }
    for (const SystemEvent& system : kSystemEvents) {
        if (system.type == event.type) return system.status;
    }
    // Each status packed above has its top bit set, so 0 cannot be mistaken for a message.
    return 0;
}

}  // namespace tb
