#!/usr/bin/env bash
# The ALSA checks: the engine's ALSA sequencer backend against a real kernel. Boots Debian's own
# kernel (linux-image-amd64) under qemu in software emulation with an initramfs of our own
# (scripts/alsa_vm/), loads the sequencer's virtual devices there (snd-seq-dummy, snd-virmidi)
# and runs tonebus_alsa_tests in the guest over the build tree, shared read-only through 9p.
#   alsa-vm.sh [BUILD_DIR] [TEST ARGUMENTS...]     (default BUILD_DIR: build-alsa)
# Fails when a test fails or when the guest does not power off within CX_ALSA_VM_TIMEOUT seconds
# (default 600); qemu is always killed then. The guest's console and the test output stay in
# BUILD_DIR/alsa-vm/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-alsa}
[ $# -gt 0 ] && shift
limit=${CX_ALSA_VM_TIMEOUT:-600}
began=$SECONDS

"$root/scripts/install-packages.sh" test checks
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCX_WERROR=ON >/dev/null
fi
ninja -C "$build" tonebus_alsa_tests
build=$(cd "$build" && pwd)
program=$build/engine/tonebus_alsa_tests

# Debian's newest installed kernel that has its modules; the host's own may have none.
kernel=""
for candidate in $(ls -v /boot/vmlinuz-* 2>/dev/null); do
    version=${candidate#/boot/vmlinuz-}
    [ -f "/lib/modules/$version/modules.dep" ] && kernel=$candidate
done
if [ -z "$kernel" ]; then
    echo "alsa-vm: no /boot/vmlinuz-* with modules in /lib/modules (package linux-image-amd64)" >&2
    exit 1
fi
version=${kernel#/boot/vmlinuz-}

vm=$build/alsa-vm
results=$vm/results
rm -rf "$results"
mkdir -p "$results"
bash "$root/scripts/alsa_vm/make_initramfs.sh" "$version" "$program" "$build" "$vm/initramfs.cpio"

{
    echo "export CX_ALSA_VM=1 LD_LIBRARY_PATH=/lib/x86_64-linux-gnu HOME=/tmp"
    printf 'exec %q --gtest_output=xml:/results/tonebus_alsa_tests.xml' "$program"
    printf ' %q' "$@"
    echo
} >"$results/run.sh"

echo "== ALSA checks: kernel $version under qemu (tcg), up to ${limit}s"
timeout --kill-after=10 "$limit" qemu-system-x86_64 \
    -accel tcg -machine pc -cpu max -smp 2 -m 1024 \
    -nodefaults -no-user-config -display none -no-reboot \
    -serial "file:$vm/console.log" \
    -kernel "$kernel" -initrd "$vm/initramfs.cpio" \
    -append "console=ttyS0 panic=-1 loglevel=4 cx.tree=$build" \
    -virtfs "local,path=$build,mount_tag=tree,security_model=none,readonly=on" \
    -virtfs "local,path=$results,mount_tag=results,security_model=none" \
    </dev/null &
qemu=$!
trap 'kill "$qemu" 2>/dev/null || true' EXIT INT TERM
status=0
wait "$qemu" || status=$?
trap - EXIT INT TERM

[ -f "$results/output.txt" ] && cat "$results/output.txt"
if [ ! -f "$results/rc" ]; then
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "alsa-vm: the guest did not finish within ${limit}s; its console:" >&2
    else
        echo "alsa-vm: the guest stopped without a result (qemu exit $status); its console:" >&2
    fi
    tail -n 40 "$vm/console.log" >&2 || true
    exit 1
fi
rc=$(cat "$results/rc")
echo "== ALSA checks: exit code $rc after $((SECONDS - began))s"
[ "$rc" -eq 0 ]
