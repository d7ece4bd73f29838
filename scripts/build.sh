#!/usr/bin/env bash
# Configures and builds one configuration: build.sh BUILD_DIR [extra cmake arguments] [-- TARGET...]
# (every target when none is named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    cmake_args+=("$1")
    shift
done
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCX_WERROR=ON "${cmake_args[@]}"
ninja -C "$dir" "$@"
