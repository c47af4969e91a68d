#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds and
# starts Quillbox. Arguments go to the program. The program opens a window, so
# it needs a graphical session (X11, or Wayland through XWayland).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" --run
# The first build takes a few minutes; ninja's [done/total] lines show how far it is.
echo "Building Quillbox in ${QBX_BUILD_DIR:-$root/build} ..."
"$root/scripts/build.sh" -DQBX_BUILD_TESTS=OFF -DQBX_BUILD_BENCHMARKS=OFF
exec "${QBX_BUILD_DIR:-$root/build}/bin/quillbox" "$@"
