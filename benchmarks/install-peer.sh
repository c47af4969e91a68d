#!/usr/bin/env bash
# Installs what the side-by-side benchmark (side-by-side.sh) needs besides the
# build: the peer keepassxc-cli (Debian package keepassxc) and GNU time. Not
# part of the test command; run once before side-by-side.sh.
set -euo pipefail
need=()
command -v keepassxc-cli >/dev/null 2>&1 || need+=(keepassxc)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null 2>&1 || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi
keepassxc-cli --version
