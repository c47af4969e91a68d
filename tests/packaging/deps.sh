#!/usr/bin/env bash
# deps.sh <source folder>: the package lists of scripts/install-deps.sh fit
# the build. What the package build needs (debian/control's Build-Depends) is
# installed by the full set that scripts/test.sh uses, so the suite builds what
# the package builds; the smaller set of scripts/run.sh builds the program
# (every library the build looks for) and holds none of the test tools, which
# it exists to leave out.
set -uo pipefail
src=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

all=$(bash "$src/scripts/install-deps.sh" --print) || fail "install-deps.sh --print"
run=$(bash "$src/scripts/install-deps.sh" --run --print) || fail "install-deps.sh --run --print"
has() { grep -qx -- "$2" <<<"$1"; }

# Build-Depends: the field and its continuation lines, without versions,
# alternatives after the first, and debhelper's own (the package build's tool).
build_depends=$(sed -n '/^Build-Depends:/,/^[^ ]/p' "$src/debian/control" | sed '$!b; /^[^ ]/d' |
    sed 's/^Build-Depends://' | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/\[.*\]//; s/^ *//; s/ *$//' |
    grep -v '^$' | grep -v '^debhelper')
[ -n "$build_depends" ] || fail "no Build-Depends read from debian/control"
for p in $build_depends; do
    has "$all" "$p" || fail "Build-Depends $p is not installed by install-deps.sh"
done

while IFS= read -r p; do
    has "$all" "$p" || fail "--run installs $p, the full set does not"
done <<<"$run"

# Every library the configure step requires, by the package that brings it.
for p in g++ cmake ninja-build pkg-config qt6-base-dev libsodium-dev libzxcvbn-dev libicu-dev; do
    has "$run" "$p" || fail "--run lacks $p, which the build requires"
done
for p in clang xvfb imagemagick xdotool openbox strace libbenchmark-dev appstream; do
    has "$all" "$p" || fail "the full set lacks the test tool $p"
    has "$run" "$p" && fail "--run installs the test tool $p"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "deps: all passed"
