#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are not installed yet: those
# building and running need, and those of each GROUP named (test, checks).
#   install-packages.sh [GROUP...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
groups=" $* "
mapfile -t wanted < <(awk -v groups="$groups" '
    /^[[:space:]]*(#|$)/ { next }
    /^\[[a-z]+\]$/ { group = substr($0, 2, length($0) - 2); next }
    group == "" || index(groups, " " group " ") { print $1 }
' "$here/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
