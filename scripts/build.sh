#!/usr/bin/env bash
# Configures and builds one configuration: build.sh BUILD_DIR [extra cmake arguments].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCX_WERROR=ON "$@"
ninja -C "$dir"
