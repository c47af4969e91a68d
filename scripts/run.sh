#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillbox. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DQBX_BUILD_TESTS=OFF -DQBX_BUILD_BENCHMARKS=OFF >/dev/null
exec "${QBX_BUILD_DIR:-$root/build}/bin/quillbox" "$@"
