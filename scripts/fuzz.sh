#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang into build-fuzz/ (or
# $QBX_FUZZ_BUILD_DIR) and runs each for SECONDS (default 60) on a copy of its
# seed corpus (fuzz/corpus/<target>/), one after the other. Prints executions
# and findings per target and exits non-zero on any crash, leak, timeout or
# failed property. QBX_FUZZ_TARGETS="textform header" runs only those;
# QBX_FUZZ_WORK=<folder> keeps corpora and findings there (default: a
# temporary folder, removed unless something was found).
#
#   scripts/fuzz.sh          # 60 s each
#   scripts/fuzz.sh 3600     # an hour each
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${QBX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(${QBX_FUZZ_TARGETS:-textform header envelope import clistdin merge})

"$root/scripts/install-deps.sh"
mkdir -p "$build"
QBX_BUILD_DIR="$build" "$root/scripts/build.sh" -DCMAKE_CXX_COMPILER=clang++ -DQBX_FUZZ=ON \
    -DQBX_BUILD_TESTS=OFF -DQBX_BUILD_BENCHMARKS=OFF >"$build/fuzz-build.log" 2>&1 || {
    tail -n 40 "$build/fuzz-build.log"
    echo "fuzz build failed (log: $build/fuzz-build.log)" >&2
    exit 2
}

work="${QBX_FUZZ_WORK:-}"
keep=1
if [ -z "$work" ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/qbxfuzz-run-XXXXXX")"
    keep=0
fi
mkdir -p "$work"

# Inputs of the size the targets are about: texts and files of a few KB.
max_len() {
    case "$1" in
        clistdin) echo 2048 ;;
        *) echo 8192 ;;
    esac
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

failed=0
printf '%-10s %8s %12s %8s  %s\n' target seconds executions corpus result
for t in "${targets[@]}"; do
    exe="$build/bin/fuzz_$t"
    corpus="$work/corpus/$t"
    findings="$work/findings/$t"
    mkdir -p "$corpus" "$findings"
    if [ -d "$root/fuzz/corpus/$t" ]; then
        cp -n "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
    fi
    log="$work/$t.log"
    rc=0
    "$exe" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$findings/" \
        >"$log" 2>&1 || rc=$?
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    size="$(find "$corpus" -type f | wc -l)"
    found="$(find "$findings" -type f | wc -l)"
    result="ok"
    if [ "$rc" -ne 0 ] || [ "$found" -gt 0 ]; then
        result="FOUND (exit $rc, $found file(s) in $findings, log $log)"
        failed=1
    fi
    printf '%-10s %8s %12s %8s  %s\n' "$t" "$seconds" "${execs:-?}" "$size" "$result"
done

if [ "$failed" -ne 0 ]; then
    grep -h -m 3 -E "ERROR|FUZZ PROPERTY|SUMMARY" "$work"/*.log >&2 || true
    echo "Findings kept in $work" >&2
    exit 1
fi
if [ "$keep" -eq 0 ]; then
    rm -rf "$work"
fi
