#!/usr/bin/env bash
# The desktop program under a virtual X server of its own: it opens SONG, plays it through the
# engine's loopback output "Tonebus Loopback A", the output must have received notes, and a
# picture of the frame (with the Track List) is kept as PICTURE.
#   xvfb_frame_test.sh CXSEQ SONG PICTURE
# Exits 77 (skipped) when Xvfb or the song is not there.
set -u
cxseq=$1
song=$2
picture=$3

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
if [ ! -r "$song" ]; then
    echo "the song $song is not there: skipped"
    exit 77
fi

work=$(mktemp -d)
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

# The server picks a free display itself and writes its number to the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$(head -n 1 "$work/display")"

# The engine's configuration names the loopback output by the sum of its name's characters.
name="Tonebus Loopback A"
sum=0
for ((i = 0; i < ${#name}; i++)); do
    sum=$((sum + $(printf '%d' "'${name:i:1}")))
done
mkdir -p "$work/config/cantabrix" "$work/runtime"
chmod 700 "$work/runtime"
printf '[TONEBUS]\nConfig=D0,%d\n' "$sum" >"$work/config/cantabrix/cxseq.ini"

mkdir -p "$(dirname "$picture")"
rm -f "$picture"
output=$(cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=xcb HOME=$work \
    XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
    CX_TONEBUS_LOOPBACK=1 SDL_AUDIODRIVER=dummy \
    JACK_DEFAULT_SERVER=cantabrix-no-server JACK_NO_START_SERVER=1 \
    CX_SCREENSHOT="$picture" CX_SCREENSHOT_PLAY=1 CX_SCREENSHOT_DELAY=2500 \
    timeout 60 "$cxseq" "$song" 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || fail "cxseq ended with $status"
[ -s "$picture" ] || fail "no picture was saved"
notes=$(sed -n 's/^loopback 0: [0-9]* messages, \([0-9]*\) notes$/\1/p' <<<"$output")
[ "${notes:-0}" -gt 0 ] || fail "the loopback output received no notes"
echo "the loopback output received $notes notes; the picture is $picture"
