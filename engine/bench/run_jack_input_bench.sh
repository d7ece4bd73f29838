#!/usr/bin/env bash
# Runs the JACK input benchmarks against a private dummy JACK server (48 kHz, 256-frame periods).
# --short floods the input for 3 seconds instead of a minute.
#   run_jack_input_bench.sh [BUILD_DIR] [--short] [benchmark options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
shift || true
if [ "${1:-}" = "--short" ]; then
    export CX_INPUT_FLOOD_SECONDS=3
    shift
fi
exec "$here/../tests/jack_private_server.sh" --rate 48000 --period 256 \
    "$build/engine/tonebus_jack_input_bench" "$@"
