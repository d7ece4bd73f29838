#!/usr/bin/env bash
# cmake --install BUILD into a prefix of its own, then: no installed binary names a library in
# the build tree (a debug build's own file names may stay, the loader never reads them); the installed cxtool and cxseq bind the installed engine (PREFIX/lib/cantabrix), and
# cxtool refuses to start once that engine is gone instead of taking the build's; a copy of the
# program with its engine beside it (the installer's layout) binds that one.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/cx-install-check-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

status=0
fail() { echo "FAIL: $*"; status=1; }

engine=$prefix/lib/cantabrix/libtonebus.so
[ -f "$engine" ] || fail "no engine at $engine"
[ ! -e "$prefix/lib/libtonebus.so" ] || fail "the engine is in the loader's folder $prefix/lib"
[ -f "$prefix/share/cantabrix/settings.ini" ] || fail "no settings.ini in $prefix/share/cantabrix"
for file in "$prefix/bin/cxseq" "$prefix/bin/cxtool" "$engine"; do
    if strings -a "$file" | grep -F "$build" | grep -E '\.so' >"$work/found"; then
        fail "$file names a library in the build tree: $(head -3 "$work/found" | tr '\n' ' ')"
    fi
done

# Which library a run of cxtool maps, as the loader reports it.
bound_engine() {
    LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld "$1" devices >"$work/out" 2>&1 || return 1
    grep -ho 'file=[^ ]*libtonebus.so' "$work"/ld.* | head -1 | cut -d= -f2
    rm -f "$work"/ld.*
}
if ! got=$(bound_engine "$prefix/bin/cxtool"); then
    fail "the installed cxtool did not start: $(cat "$work/out")"
elif [ "$got" != "$engine" ]; then
    fail "the installed cxtool bound $got instead of $engine"
fi

# The program itself, taking its picture and quitting, with a settings folder of its own.
mkdir -p "$work/home"
if ! HOME=$work/home XDG_CONFIG_HOME=$work/home/config QT_QPA_PLATFORM=offscreen \
    CX_SCREENSHOT=$work/frame.png LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld \
    timeout 60 "$prefix/bin/cxseq" >"$work/out" 2>&1; then
    fail "the installed cxseq did not start: $(cat "$work/out")"
else
    got=$(grep -ho 'file=[^ ]*libtonebus.so' "$work"/ld.* | head -1 | cut -d= -f2)
    [ "$got" = "$engine" ] || fail "the installed cxseq bound ${got:-no engine} instead of $engine"
fi
rm -f "$work"/ld.*

mkdir "$work/beside"
cp "$prefix/bin/cxtool" "$engine" "$work/beside/"
if ! got=$(bound_engine "$work/beside/cxtool"); then
    fail "cxtool with its engine beside it did not start: $(cat "$work/out")"
elif [ "$got" != "$work/beside/libtonebus.so" ]; then
    fail "cxtool with its engine beside it bound $got"
fi

rm "$engine"
if "$prefix/bin/cxtool" devices >"$work/out" 2>&1; then
    fail "with its engine gone the installed cxtool still started (on $(grep -o '/[^ ]*libtonebus.so' "$work/out" | head -1))"
fi
exit $status
