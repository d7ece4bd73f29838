#!/usr/bin/env bash
# The tests: installs what is needed, builds with warnings as errors and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh" "$root/build-test"
cd "$root/build-test"
ctest --output-on-failure -j "$(nproc)"
