#!/usr/bin/env bash
# The desktop program under a virtual X server of its own: it opens SONG, plays it through the
# engine's loopback output "Tonebus Loopback A", the output must have received notes, the first
# frame must take most of the screen and show the whole toolbar and Track List, and a picture of
# the frame (with the Track List) is kept as PICTURE. A second run on a dark palette keeps its
# picture beside it (PICTURE with "-dark" before the extension).
#   xvfb_frame_test.sh CXSEQ SONG PICTURE [WINDOW TRACK [EDITOR]]
# With WINDOW (a window-list command) and TRACK the pictures show that window on that track
# instead, and only the frame's size is checked. EDITOR is a line for the settings file's
# "Editor" section (KEY=VALUE).
# Exits 77 (skipped) when Xvfb is not there; a song that is not there fails.
set -u
cxseq=$1
song=$2
picture=$3
window=${4:-}
track=${5:-}
editor=${6:-}

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
if [ ! -r "$song" ]; then
    echo "FAILED: the song $song is not there"
    exit 1
fi

work=$(mktemp -d)
xvfb=
# shellcheck source=xvfb_server.sh
. "$(dirname "$0")/xvfb_server.sh"
cleanup() {
    StopXvfb
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

StartXvfb
LoopbackSum
mkdir -p "$work/config/cantabrix" "$work/runtime"
chmod 700 "$work/runtime"

mkdir -p "$(dirname "$picture")"
dark_picture="${picture%.png}-dark.png"

# run PICTURE [VAR=VALUE...]: one start of the program on a settings file of its first run.
run() {
    local shot=$1
    shift
    rm -f "$shot"
    printf '[TONEBUS]\nConfig=D0,%d\n' "$sum" >"$work/config/cantabrix/cxseq.ini"
    [ -z "$editor" ] || printf '[Editor]\n%s\n' "$editor" >>"$work/config/cantabrix/cxseq.ini"
    output=$(cd "$work" && env DISPLAY=$display QT_QPA_PLATFORM=xcb HOME=$work \
        XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
        CX_TONEBUS_LOOPBACK=1 SDL_AUDIODRIVER=dummy \
        JACK_DEFAULT_SERVER=cantabrix-no-server JACK_NO_START_SERVER=1 \
        CX_SCREENSHOT="$shot" CX_SCREENSHOT_PLAY=1 CX_SCREENSHOT_DELAY=2500 \
        CX_SCREENSHOT_WINDOW="$window" CX_SCREENSHOT_TRACK="$track" "$@" \
        timeout 60 "$cxseq" "$song" 2>&1)
    status=$?
    echo "$output"
    [ "$status" -eq 0 ] || fail "cxseq ended with $status"
    [ -s "$shot" ] || fail "no picture was saved"
    notes=$(sed -n 's/^loopback 0: [0-9]* messages, \([0-9]*\) notes$/\1/p' <<<"$output")
    [ "${notes:-0}" -gt 0 ] || fail "the loopback output received no notes"
    layout=$(grep '^frame ' <<<"$output")
    read -r width height screen_width screen_height < <(
        sed -n 's/^frame \([0-9]*\)x\([0-9]*\) on a screen of \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4/p' \
            <<<"$layout")
    [ -n "${width:-}" ] || fail "the program did not report its layout"
    # About four fifths of the screen each way.
    [ $((width * 100)) -ge $((screen_width * 75)) ] || fail "the frame is too narrow: $layout"
    [ $((height * 100)) -ge $((screen_height * 75)) ] || fail "the frame is too low: $layout"
    if [ -z "$window" ]; then
        grep -q 'toolbar whole; track list whole' <<<"$layout" || fail "cut off: $layout"
    fi
    echo "the loopback output received $notes notes; the picture is $shot"
}

run "$picture"
run "$dark_picture" CX_SCREENSHOT_DARK=1
