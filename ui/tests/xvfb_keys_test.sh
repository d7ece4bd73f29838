#!/usr/bin/env bash
# Keys pressed as an X keyboard gives them, on a virtual X server of its own: Ctrl with the
# keypad's point toggles Dotted in the Event List (Num Lock on: the point) and in the Piano Roll
# (Num Lock off: the keypad's Delete). The program keeps the option in its settings file when
# it ends, which is where the test reads it.
#   xvfb_keys_test.sh CXSEQ SONG
# Exits 77 (skipped) when Xvfb or xdotool is not there.
set -u
cxseq=$1
song=$2

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=
program=
# shellcheck source=xvfb_server.sh
. "$(dirname "$0")/xvfb_server.sh"
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null
    StopXvfb
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    [ -r "$work/cxseq.log" ] && cat "$work/cxseq.log"
    exit 1
}

StartXvfb
export DISPLAY=$display
LoopbackSum
mkdir -p "$work/config/cantabrix" "$work/runtime"
chmod 700 "$work/runtime"
settings="$work/config/cantabrix/cxseq.ini"
# The engine's loopback output, so that start-up has a device to configure and nothing to say.
printf '[TONEBUS]\nConfig=D0,%d\n[Editor]\nDotted=0\n' "$sum" >"$settings"

# press WINDOW KEY: one start of the program; KEY pressed in the editor window WINDOW of the
# Window menu (2 Event List, 3 Piano Roll), then File > Exit.
press() {
    (cd "$work" && exec env HOME="$work" XDG_CONFIG_HOME="$work/config" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb CX_TONEBUS_LOOPBACK=1 \
        SDL_AUDIODRIVER=dummy JACK_DEFAULT_SERVER=cantabrix-no-server JACK_NO_START_SERVER=1 \
        "$cxseq" "$song" >"$work/cxseq.log" 2>&1) &
    program=$!
    local frame title="^Cantabrix Professional - ${song##*/}\$"
    frame=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
    [ -n "$frame" ] || fail "the frame did not appear"
    sleep 1
    # Without a window manager the keys go to the window that has the input focus; the logo
    # waits in front of the frame until it is clicked.
    xdotool windowfocus --sync "$frame"
    xdotool mousemove 640 341 click 1
    sleep 0.5
    xdotool windowfocus --sync "$frame"
    xdotool key alt+w
    sleep 0.3
    xdotool key "$1"
    sleep 0.5
    xdotool key "$2"
    sleep 0.3
    xdotool key alt+f
    sleep 0.3
    xdotool key x
    for _ in $(seq 100); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program" 2>/dev/null && fail "the program did not end on File > Exit"
    program=
}

press 2 ctrl+KP_Decimal
grep -qx 'Dotted=1' "$settings" || fail "Ctrl+keypad . in the Event List left Dotted off"
press 3 ctrl+KP_Delete
grep -qx 'Dotted=0' "$settings" || fail "Ctrl+keypad Delete in the Piano Roll left Dotted on"
echo "Ctrl with the keypad's point toggled Dotted in the Event List and the Piano Roll"
