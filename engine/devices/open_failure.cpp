/*
 * Maps a failed device open to the text shown to the user and to a numeric code, two independent
 * lookups on the same error that keep no state between calls.
 */
#include "engine/devices/open_failure.h"

namespace tb {

namespace {

constexpr const char* kSynthSetup =
    "The built-in synthesizer is reporting a problem\nwith its setup.  Choose another output\n"
    "in MIDI Configure.";

}  // namespace

std::string OpenFailureText(const OpenFailure& failure) {
    switch (failure.error) {
        case OpenError::None:
            return {};
        case OpenError::Vanished:
            // Neither text uses the device's name, so it may be left empty for this error.
            return failure.input ? "Invalid MIDI Input device.\nPlease reconfigure your setup."
                                 : "One or more of the MIDI devices doesn't exist.\nPlease "
                                   "reconfigure your setup.";
        case OpenError::SynthSetup:
            return kSynthSetup;
        case OpenError::InUse:
            // Tested before the synth flag, so a failure with both set gets the input text.
            if (failure.input) {
                return "The input device:\n" + failure.name +
                       "\nis currently being used by another\nprogram.  (Sound Blaster 1.0 "
                       "can't be\nused for input and output together.)";
            }
            if (failure.synth) {
                return "The built-in synthesizer is reporting that\nit is in use.  Either another "
                       "program\nis using it, or it uses a device being\nused by another program.";
            }
            return "The output device:\n" + failure.name +
                   "\nis currently being used by another\nprogram (possibly the built-in "
                   "synthesizer).";
        // Leaves the switch for the general text below, which also catches any value without a
        // case.
        case OpenError::Other:
            break;
    }
    return "Error opening " + failure.name + ".\n";
}

uint16_t OpenFailureCode(const OpenFailure& failure) {
    switch (failure.error) {
        case OpenError::InUse:
            return 3;
        case OpenError::SynthSetup:
            return 19;
        // None lands here too, so a 2 does not prove that anything failed; callers must check the
        // error first.
        default:
            return 2;
    }
}

}  // namespace tb
