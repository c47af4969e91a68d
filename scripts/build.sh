#!/usr/bin/env bash
# Configures and builds Quillbox into build/ (or $QBX_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
launcher=()
# A compiler cache, when one is installed, makes rebuilds of other checkouts cheap.
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
# Ninja builds in parallel by itself (all cores); without "--parallel" CMake
# also honours CMAKE_BUILD_PARALLEL_LEVEL, the way to ask for fewer jobs on a
# shared machine ("--parallel" without a number would override it).
cmake --build "$build"
