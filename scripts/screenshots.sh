#!/usr/bin/env bash
# Pictures of the information window and the help window for docs/screenshots,
# taken on a virtual X display (xvfb-run) from the build in build/ (or
# $QBX_BUILD_DIR). Build first with scripts/build.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
out="$root/docs/screenshots"
cmake --build "$build" --target desktop_showwindows qbxhelp
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
    "$build/bin/desktop_showwindows" "$out" kennwort
