#!/usr/bin/env bash
# The main job: installs what is needed, builds, and shows the summary of a song file.
#   scripts/run.sh [SONG.mid]   (default: a song of the shared corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh" "$root/build" -DCX_BUILD_TESTS=OFF -DCX_BUILD_BENCH=OFF >/dev/null
song=${1:-$root/../shared/corpus/smf/test-multichannel-chords-0.mid}
exec "$root/build/cxtool/cxtool" info "$song"
