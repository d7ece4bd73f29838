# What the scripts that run the program on a virtual X server of their own share; sourced after
# they have set `work` (a folder of their own) and defined `fail`.
#   StartXvfb: the server on a free display, its process in `xvfb`, the display in `display`.
#   LoopbackSum: the sum of the characters of the engine's loopback output's name, by which the
#   engine's configuration names that output, in `sum`.

StartXvfb() {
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
}

LoopbackSum() {
    local name="Tonebus Loopback A"
    sum=0
    for ((i = 0; i < ${#name}; i++)); do
        sum=$((sum + $(printf '%d' "'${name:i:1}")))
    done
}

StopXvfb() {
    if [ -n "${xvfb:-}" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
}
