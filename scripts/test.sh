#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DQBX_BUILD_TESTS=ON -DQBX_BUILD_BENCHMARKS=ON
export QT_QPA_PLATFORM=offscreen
cd "${QBX_BUILD_DIR:-$root/build}"
ctest --output-on-failure --timeout 900 -j2

# The same suite once more under AddressSanitizer and UndefinedBehaviorSanitizer;
# QBX_SANITIZERS=0 leaves it out for a quick local run.
if [ "${QBX_SANITIZERS:-1}" != "0" ]; then
    bash "$root/scripts/test-sanitizers.sh"
fi

# A short run of every fuzz target (scripts/fuzz.sh, clang build in
# build-fuzz/): a crash, leak, hang or failed property fails the run.
# QBX_FUZZ_SECONDS=0 leaves it out.
fuzz_seconds="${QBX_FUZZ_SECONDS:-25}"
if [ "$fuzz_seconds" != "0" ]; then
    bash "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi
