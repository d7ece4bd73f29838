#!/usr/bin/env bash
# Runs the JACK timing benchmark against a private dummy JACK server (48 kHz, 256-frame periods).
#   run_jack_timing_bench.sh [BUILD_DIR] [benchmark options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
exec "$here/../tests/jack_private_server.sh" --rate 48000 --period 256 \
    "$build/engine/tonebus_bench" --benchmark_filter='Jack' "$@"
