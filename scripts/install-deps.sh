#!/usr/bin/env bash
# Installs what Quillbox needs on Debian 12, and only what is missing. Runs
# apt-get through sudo when not root.
#
#   install-deps.sh         building, running and testing: the compiler and
#                           libraries, then the suite's tools (sanitizer and fuzz
#                           builds with clang, the virtual X display and window
#                           manager of the window walks, ImageMagick for their
#                           pictures, the checkers of the packaging files, a
#                           private D-Bus, strace); scripts/test.sh and .ci/run
#   install-deps.sh --run   only building and running the program
#                           (scripts/run.sh), without the test tools
#   ... --print             names the packages of that choice, one a line, and
#                           installs nothing (tests/packaging/deps.sh)
set -euo pipefail

# Building and running: compiler, build tools, the libraries the program
# links, Qt's translations (Qt's own buttons in German). Qt's X11 platform
# plugin comes with libqt6gui6, a dependency of qt6-base-dev.
build_run=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    libsodium-dev libzxcvbn-dev libicu-dev
)
# Testing, on top: benchmarks, manual pages and their checks, clang for the
# sanitizer and fuzz builds, the desktop file checks, the virtual display.
tests=(
    libbenchmark-dev
    clang libclang-rt-14-dev
    desktop-file-utils shared-mime-info
    scdoc man-db bsdextrautils appstream
    xvfb xauth xdotool openbox imagemagick
    at-spi2-core python3-pyatspi
    qt6-gtk-platformtheme
    dbus-daemon libglib2.0-bin
    strace
)

packages=("${build_run[@]}" "${tests[@]}")
print=0
for arg in "$@"; do
    case "$arg" in
    --run) packages=("${build_run[@]}") ;;
    --print) print=1 ;;
    *)
        echo "usage: $0 [--run] [--print]" >&2
        exit 2
        ;;
    esac
done
if [ "$print" = 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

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
