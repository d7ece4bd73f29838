#!/usr/bin/env bash
# Compares cxtool's reading of the shared MIDI corpus (or of another folder) with mido's.
#   scripts/compare_with_mido.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
corpus=${2:-$root/../shared/corpus/smf}
exec /usr/bin/python3 "$root/scripts/compare_with_mido.py" --cxtool "$build/cxtool/cxtool" --corpus "$corpus" -v
