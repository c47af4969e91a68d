#!/usr/bin/env bash
# Installs what Quillbox needs to build, run and test on Debian 12, and only
# what is missing. Runs apt-get through sudo when not root.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
    libsodium-dev libzxcvbn-dev libicu-dev
    libbenchmark-dev
    clang libclang-rt-14-dev
    desktop-file-utils shared-mime-info
    scdoc man-db bsdextrautils appstream
    xvfb xauth xdotool openbox imagemagick
    qt6-gtk-platformtheme
    dbus-daemon
    strace
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
