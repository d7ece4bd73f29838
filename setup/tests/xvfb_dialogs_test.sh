#!/usr/bin/env bash
# The installer's dialogs on a virtual X server of its own: a distribution is written into a
# temporary folder, setup runs with every dialog answered by its default choice, and a picture of
# each step is kept in PICTURES. The install must succeed into the temporary folder.
#   xvfb_dialogs_test.sh CMAKE MAKE_DISTRIBUTION_SCRIPT PICTURES [distribution arguments...]
# Exits 77 (skipped) when Xvfb is not installed.
set -u
cmake=$1
script=$2
pictures=$3
shift 3

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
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

"$cmake" -DOUT="$work/dist" "$@" -P "$script" >"$work/dist.log" 2>&1 ||
    fail "the distribution was not written: $(cat "$work/dist.log")"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

rm -rf "$pictures"
mkdir -p "$pictures" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
home=$work/home
# setup DEST PICTURES: one run, every dialog answered by its default choice.
run_setup() {
    env DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb HOME="$home" \
        XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_DIRS="$home/data" XDG_CONFIG_DIRS="$home/config" CX_SETUP_PICTURES="$2" \
        timeout 60 "$work/dist/setup" --dest "$1"
}
run_setup "$work/dest" "$pictures"
status=$?
[ "$status" -eq 0 ] || fail "setup ended with $status"
[ -x "$work/dest/cxseq" ] || fail "the program was not installed"
for step in initializing welcome destination progress closing; do
    ls "$pictures"/*-"$step".png >/dev/null 2>&1 || fail "no picture of the $step step"
done
echo "pictures of every step: $(ls "$pictures" | tr '\n' ' ')"

# A file of the user's where one is to go: the question, whose default keeps the file.
mkdir -p "$work/dest2"
echo "the user's own" >"$work/dest2/cxtool"
run_setup "$work/dest2" "$pictures/replace"
status=$?
[ "$status" -eq 2 ] || fail "setup over a file of the user's ended with $status"
ls "$pictures"/replace/*-replace.png >/dev/null 2>&1 ||
    fail "no picture of the question before a file of the user's is replaced"
[ "$(cat "$work/dest2/cxtool")" = "the user's own" ] || fail "the user's cxtool was replaced"
[ -x "$work/dest2/cxseq" ] || fail "the rest was not installed"
