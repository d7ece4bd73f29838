#!/usr/bin/env bash
# Builds the ALSA check machine's initramfs: a static busybox, our init, the sound and 9p
# modules of an installed Debian kernel, ALSA's configuration and every shared library the test
# program loads from outside the build tree (the guest has no userland of its own; the build
# tree itself arrives over 9p).
#   make_initramfs.sh KERNEL_VERSION TEST_PROGRAM BUILD_DIR OUTPUT.cpio
set -euo pipefail
version=$1
program=$2
build=$(cd "$3" && pwd)
output=$4
here=$(cd "$(dirname "$0")" && pwd)
moddir=/lib/modules/$version

# The modules the init loads by name; modules.dep supplies what they need.
wanted=(virtio_pci 9pnet_virtio 9p snd-hrtimer snd-seq-dummy snd-virmidi)

busybox=$(command -v busybox || true)
if [ -z "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
    echo "make_initramfs: a static busybox is needed (Debian package busybox-static)" >&2
    exit 1
fi
[ -f "$moddir/modules.dep" ] || { echo "make_initramfs: $moddir/modules.dep is missing" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,sbin,usr/bin,usr/sbin,usr/share,proc,sys,dev,tmp,results,lib64}
mkdir -p "$stage/lib/x86_64-linux-gnu" "$stage$moddir"
cp "$busybox" "$stage/bin/busybox"
cp "$here/init" "$stage/init"
chmod 755 "$stage/init"
cp -r /usr/share/alsa "$stage/usr/share/alsa"

# modules.dep: "kernel/path/name.ko: dependency.ko ..."; names compare with - and _ alike.
declare -A depline=()
declare -A byname=()
while IFS= read -r line; do
    path=${line%%:*}
    base=${path##*/}
    base=${base%%.ko*}
    byname[${base//-/_}]=$path
    depline[$path]=${line#*:}
done <"$moddir/modules.dep"

declare -A chosen=()
for name in "${wanted[@]}"; do
    key=${name//-/_}
    path=${byname[$key]:-}
    if [ -z "$path" ]; then
        if grep -qE "/${name//[-_]/[-_]}\.ko" "$moddir/modules.builtin" 2>/dev/null; then continue; fi
        echo "make_initramfs: module $name is not in $moddir" >&2
        exit 1
    fi
    chosen[$path]=1
    for dep in ${depline[$path]}; do chosen[$dep]=1; done
done

: >"$stage$moddir/modules.dep"
for path in "${!chosen[@]}"; do
    target=${path%.xz}
    target=${target%.zst}
    mkdir -p "$stage$moddir/$(dirname "$path")"
    case "$path" in
        *.xz) xz -dc "$moddir/$path" >"$stage$moddir/$target" ;;
        *.zst) zstd -qdc "$moddir/$path" >"$stage$moddir/$target" ;;
        *) cp "$moddir/$path" "$stage$moddir/$target" ;;
    esac
    deps=""
    for dep in ${depline[$path]}; do
        dep=${dep%.xz}
        deps="$deps ${dep%.zst}"
    done
    echo "$target:$deps" >>"$stage$moddir/modules.dep"
done
for extra in modules.builtin modules.order; do
    [ -f "$moddir/$extra" ] && cp "$moddir/$extra" "$stage$moddir/"
done

# Libraries: the program's whole closure, except what lives in the build tree.
interpreter=""
while read -r lib; do
    [ -n "$lib" ] || continue
    case "$lib" in
        "$build"/*) continue ;;
        */ld-linux-x86-64.so.2) interpreter=$lib ;;
    esac
    cp -L "$lib" "$stage/lib/x86_64-linux-gnu/"
done < <(ldd "$program" | awk '/=> \// { print $3 } /^[ \t]*\/.*ld-linux/ { print $1 }')
if [ -z "$interpreter" ]; then
    echo "make_initramfs: ldd found no dynamic loader for $program" >&2
    exit 1
fi
cp -L "$interpreter" "$stage/lib64/ld-linux-x86-64.so.2"

(cd "$stage" && find . -print0 | cpio --null -o -H newc --quiet) >"$output"
