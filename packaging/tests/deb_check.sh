#!/usr/bin/env bash
# Makes the Debian package from BUILD into a folder of its own and reads it back with dpkg-deb:
# a copyright file, every dependency named once, the engine in the program's own folder rather
# than the loader's, the shared settings.ini, and no binary that names the build tree.
set -euo pipefail
build=$(cd "$1" && pwd)
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }
work=$(mktemp -d /tmp/cx-deb-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)

status=0
fail() { echo "FAIL: $*"; status=1; }

# Each alternative of each dependency, by package name alone.
dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' \
    | sort | uniq -d >"$work/twice"
[ ! -s "$work/twice" ] || fail "named twice in Depends: $(tr '\n' ' ' <"$work/twice")"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
for want in ./usr/share/doc/cantabrix-professional/copyright ./usr/lib/cantabrix/libtonebus.so \
    ./usr/share/cantabrix/settings.ini ./usr/share/cantabrix/sets/01-general-midi.ini \
    ./usr/bin/cxseq ./usr/bin/cxtool; do
    grep -qx -- "$want" "$work/files" || fail "the package lacks $want"
done
! grep -qx -- ./usr/lib/libtonebus.so "$work/files" || fail "the package puts libtonebus.so in /usr/lib"

dpkg-deb -x "$deb" "$work/root"
grep -q '^Copyright: ' "$work/root/usr/share/doc/cantabrix-professional/copyright" \
    || fail "the copyright file has no Copyright field"
for file in usr/bin/cxseq usr/bin/cxtool usr/lib/cantabrix/libtonebus.so; do
    if strings -a "$work/root/$file" | grep -qF "$build"; then fail "$file names the build tree"; fi
done
# Unpacked anywhere, the program binds the engine it came with.
LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld "$work/root/usr/bin/cxtool" devices >"$work/run" 2>&1 \
    || fail "the unpacked cxtool did not start: $(cat "$work/run")"
got=$(grep -ho 'file=[^ ]*libtonebus.so' "$work"/ld.* 2>/dev/null | head -1 | cut -d= -f2)
[ "$got" = "$work/root/usr/lib/cantabrix/libtonebus.so" ] \
    || fail "the unpacked cxtool bound ${got:-no engine}"
exit $status
