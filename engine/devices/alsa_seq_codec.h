// Short MIDI messages to and from ALSA sequencer events. Kept apart from the backend so it can be
// checked on machines without a sequencer device.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>

namespace tb {

// Fills the event's type and data for a packed short message (status in bits 7..0). false for
// what has no sequencer event (a data byte as status, the system-exclusive brackets, undefined
// system statuses); the event is then left as it was.
bool EncodeAlsaShortMessage(uint32_t message, snd_seq_event_t& event) noexcept;

// The packed short message a received event stands for; 0 for events that are not one.
uint32_t DecodeAlsaShortMessage(const snd_seq_event_t& event) noexcept;

}  // namespace tb
