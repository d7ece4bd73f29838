#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a while from the shared corpus.
#   scripts/fuzz.sh [SECONDS]   (default 30 per target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
corpus=$root/../shared/corpus
"$root/scripts/install-packages.sh" checks
dir=$root/build-fuzz
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCX_FUZZ=ON -DCX_BUILD_TESTS=OFF -DCX_BUILD_BENCH=OFF >/dev/null
ninja -C "$dir"

# Which corpus folder seeds which target; without the shared corpus the tree's own fixtures do,
# and a target with neither starts from nothing.
fixtures=$root/data/fixtures
seeds_for() {
    local kind
    case "$1" in
        track_stream_fuzz|smf_reader_fuzz) kind=smf ;;
        rol_reader_fuzz) kind=rol ;;
        sysex_split_fuzz) kind=syx ;;
        *) echo ""; return ;;
    esac
    if [ -d "$corpus/$kind" ]; then echo "$corpus/$kind"; else echo "$fixtures/$kind"; fi
}

status=0
while IFS= read -r target; do
    name=$(basename "$target")
    work=$(mktemp -d)
    seeds=$(seeds_for "$name")
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$work/")
    echo "== fuzzing $name for ${seconds}s"
    if [ -n "$seeds" ] && [ -d "$seeds" ]; then
        "$target" "${args[@]}" "$work" "$seeds" >"$work/log" 2>&1 || true
    else
        "$target" "${args[@]}" "$work" >"$work/log" 2>&1 || true
    fi
    if compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/leak-*" >/dev/null ||
        compgen -G "$work/timeout-*" >/dev/null || ! grep -q '^Done' "$work/log"; then
        echo "!! $name found a problem:"
        tail -40 "$work/log"
        status=1
    else
        grep '^Done' "$work/log"
    fi
    rm -rf "$work"
done < <(find "$dir" -type f -name '*_fuzz' -perm -u+x | sort)
exit $status
