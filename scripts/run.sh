#!/usr/bin/env bash
# The main job: installs what is needed, builds, and then
#   scripts/run.sh             renders the demo song (data/demo.mid) through the built-in
#                              synthesizer into build/demo.wav and says where it is
#   scripts/run.sh SONG.mid    shows the summary of that song file
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh" "$root/build" -DCX_BUILD_TESTS=OFF -DCX_BUILD_BENCH=OFF >/dev/null
if [ $# -gt 0 ]; then
    exec "$root/build/cxtool/cxtool" info "$1"
fi
out="$root/build/demo.wav"
"$root/build/cxtool/cxtool" render "$root/data/demo.mid" "$out"
echo "The demo song is rendered to $out"
