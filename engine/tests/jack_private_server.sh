#!/usr/bin/env bash
# Runs a program against a private JACK server (dummy driver, no sound card) that lives only for
# the program's run. A user's own server is never touched: ours has a name of its own, passed to
# the program through JACK_DEFAULT_SERVER, and the server's process in CX_PRIVATE_JACKD_PID (for
# the checks of what happens when it stops). Exits 77 (skipped) when jackd is not installed.
#   jack_private_server.sh [--rate N] [--period N] PROGRAM [ARGS...]
set -u

rate=48000
# A period of 21 ms: without real-time scheduling every client's thread must get a processor
# once a period, and on a machine loaded by parallel builds 5 ms is often missed.
period=1024
while [ $# -gt 0 ]; do
    case "$1" in
        --rate) rate=$2; shift 2 ;;
        --period) period=$2; shift 2 ;;
        *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--rate N] [--period N] PROGRAM [ARGS...]" >&2
    exit 2
fi
if ! command -v jackd >/dev/null 2>&1; then
    echo "jackd is not installed; skipping"
    exit 77
fi

# One private server at a time on this machine. JACK keeps one registry of shared memory and
# semaphores for all servers of a user, and a server starting or stopping beside another one
# tears down that one's segments: its clients then fail to open or to connect. So the checks of
# parallel runs (other test programs, other build trees) wait here for each other.
lock="${TMPDIR:-/tmp}/cantabrix-private-jackd.lock"
exec 9>>"$lock"
if ! flock -w 600 9; then
    echo "another private JACK server held $lock for ten minutes" >&2
    exit 1
fi

# One name for every private server: JACK's registry has room for eight servers, and a server
# that ended without signing off (killed, or its run cut short) keeps its entry. An entry of the
# same name whose process is gone is taken over by the next server; entries of other names stay.
export JACK_DEFAULT_SERVER="cantabrix-private"
# With no JACK server running at all, whatever the registry still lists is left over from
# servers that are gone; a registry full of those refuses every new server. It is made afresh.
if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry "/dev/shm/jack-$(id -u)-"* 2>/dev/null
    rm -rf "/dev/shm/jack_db-$(id -u)" 2>/dev/null
    rm -f "/dev/shm/jack_sem.$(id -u)_cantabrix-private"* 2>/dev/null
fi
# jackd2 asks the session bus for the sound card first; there is no card to reserve.
export JACK_NO_AUDIO_RESERVATION=1
log=$(mktemp)
jackd -d dummy -r "$rate" -p "$period" >"$log" 2>&1 &
server=$!
export CX_PRIVATE_JACKD_PID=$server
cleanup() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -f "$log"
}
trap cleanup EXIT

# Ready once a client can open; started or not, a loaded machine may take its time.
up=0
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$server" 2>/dev/null; then break; fi
    if jack_lsp >/dev/null 2>&1; then up=1; break; fi
    sleep 0.05
done
if [ "$up" -ne 1 ]; then
    echo "the private JACK server did not start:" >&2
    cat "$log" >&2
    exit 1
fi

"$@"
