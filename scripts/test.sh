#!/usr/bin/env bash
# The tests: installs what building and the tests need, builds with warnings as errors and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh" test
"$root/scripts/build.sh" "$root/build-test"
cd "$root/build-test"
ctest --output-on-failure -j "$(nproc)"
