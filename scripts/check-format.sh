#!/usr/bin/env bash
# Checks the formatting of every tracked C and C++ source against the project's .clang-format,
# without changing a file: prints each difference and fails when there is any.
#   check-format.sh [FILE...]   (default: every tracked *.c, *.cpp and *.h)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null 2>&1; then
    echo "clang-format is not installed (Debian's clang-format, in the [checks] group of" \
        "scripts/debian-packages.txt: bash scripts/install-packages.sh checks)" >&2
    exit 2
fi
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0
if printf '%s\0' "${files[@]}" | xargs -0 clang-format --style=file --dry-run -Werror; then
    echo "${#files[@]} files formatted as .clang-format says"
else
    echo "FAILED: the files above differ from .clang-format (clang-format -i FILE mends one)" >&2
    exit 1
fi
