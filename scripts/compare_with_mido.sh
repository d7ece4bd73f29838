#!/usr/bin/env bash
# Compares cxtool's reading of song files with mido's: of the FOLDER named, or else of the tree's
# fixtures and the shared MIDI corpus where it is.
#   scripts/compare_with_mido.sh [BUILD_DIR] [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ $# -ge 2 ]; then
    folders=(--corpus "$2")
else
    folders=(--corpus "$root/data/fixtures/smf")
    [ -d "$root/../shared/corpus/smf" ] && folders+=(--corpus "$root/../shared/corpus/smf")
fi
exec /usr/bin/python3 "$root/scripts/compare_with_mido.py" --cxtool "$build/cxtool/cxtool" "${folders[@]}" -v
