#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (or $QBX_ASAN_BUILD_DIR) and runs every test headless. Any
# finding fails the run. Leaks inside the system's graphics and font libraries
# are suppressed (tests/sanitizers/lsan.supp); leaks of our own code are not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_ASAN_BUILD_DIR:-$root/build-asan}"
"$root/scripts/install-deps.sh"
QBX_BUILD_DIR="$build" "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug -DQBX_SANITIZE=ON \
    -DQBX_BUILD_TESTS=ON -DQBX_BUILD_BENCHMARKS=OFF
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd "$build"
ctest --output-on-failure --timeout 1800 -j2
