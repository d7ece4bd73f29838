#!/usr/bin/env bash
# The main job: installs what building and running need (not the tests' packages), builds
# without the tests and benchmarks, and then
#   scripts/run.sh             plays the demo song (data/demo.mid) through the built-in
#                              synthesizer with `cxtool play` when there is an audio output to
#                              hear it on (Ctrl+C stops it); else, or when it cannot be played,
#                              renders it into build/demo.wav and says where it is
#   scripts/run.sh SONG.mid    shows the summary of that song file
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh" "$root/build" -DCX_BUILD_TESTS=OFF -DCX_BUILD_BENCH=OFF >/dev/null
cxtool="$root/build/cxtool/cxtool"
if [ $# -gt 0 ]; then
    exec "$cxtool" info "$1"
fi

# An audio output is there when the user (the one behind sudo, when run through it) has a
# PipeWire or PulseAudio server running, or when the machine has an ALSA playback device.
audio_output_present() {
    local runtime=${XDG_RUNTIME_DIR:-/run/user/${SUDO_UID:-$(id -u)}}
    if [ -n "${PULSE_SERVER:-}" ]; then
        return 0
    fi
    if [ -S "$runtime/pipewire-0" ] || [ -S "$runtime/pulse/native" ]; then
        # Run through sudo, the sound server is found through the user's runtime directory.
        export XDG_RUNTIME_DIR="$runtime"
        return 0
    fi
    compgen -G '/dev/snd/pcmC*D*p' >/dev/null
}

demo="$root/data/demo.mid"
if audio_output_present; then
    if "$cxtool" play "$demo"; then
        exit 0
    fi
    echo "The demo song could not be played here, so it is rendered instead."
fi
out="$root/build/demo.wav"
"$cxtool" render "$demo" "$out"
echo "The demo song is rendered to $out"
