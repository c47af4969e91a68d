#!/usr/bin/env bash
# Installs what the side-by-side benchmarks need besides the build: the peer
# (Debian package keepassxc: keepassxc-cli for side-by-side.sh, the window
# program for window-launch.sh), GNU time, and for window-launch.sh a virtual
# X display, a window manager, a session bus and xdotool. Not part of the test
# command; run once before the benchmarks.
set -euo pipefail
need=()
{ command -v keepassxc-cli && command -v keepassxc; } >/dev/null 2>&1 || need+=(keepassxc)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v Xvfb >/dev/null 2>&1 || need+=(xvfb)
command -v xdotool >/dev/null 2>&1 || need+=(xdotool)
command -v openbox >/dev/null 2>&1 || need+=(openbox)
command -v dbus-daemon >/dev/null 2>&1 || need+=(dbus)
if [ ${#need[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi
keepassxc-cli --version
