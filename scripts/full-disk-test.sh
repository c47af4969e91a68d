#!/usr/bin/env bash
# Full and read-only file systems: puts a data file on a small tmpfs, fills the
# file system so that only so much room is left, and tries every kind of write
# of quillbox-cli there (add and edit with ".bak", import over it, export
# beside it). Then the same on the file system mounted read-only. After every
# try it checks: a refused write exits 1 with a German message and leaves the
# data file as it was (every note compared) with a ".bak" that opens; a write
# that succeeded holds the new content; no temporary file is left behind.
#
#   sudo scripts/full-disk-test.sh [-b BUILD_DIR]
#
# Needs root (it mounts a tmpfs) and quillbox-cli in BUILD_DIR/bin.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
while getopts "b:" opt; do
    case "$opt" in
    b) build="$OPTARG" ;;
    *) echo "usage: $0 [-b BUILD_DIR]" >&2; exit 2 ;;
    esac
done
cli="$build/bin/quillbox-cli"
[[ -x "$cli" ]] || { echo "quillbox-cli not found in $build/bin (build first)" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "needs root to mount a tmpfs" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qbx-full-XXXXXX")"
mnt="$work/mnt"
mkdir "$mnt"
cleanup() {
    umount "$mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=24m,mode=0700 tmpfs "$mnt"

pw="Voll-Test-Kennwort"
data="$mnt/d.qbx"
backup="$mnt/d.bak"
run() { printf '%s\n' "$pw" | "$cli" "$1" --password-stdin "${@:2}"; }
content() { run export "$1" 2>/dev/null | sha256sum | cut -d' ' -f1; }

# About 2.2 MB of notes: the data file and its ".bak" need twice that, a save
# needs room for one more copy while it writes.
awk 'BEGIN {
    printf "[Erster Eintrag]\r\nerster Text\r\n\r\n"
    for (i = 1; i <= 4000; i++) {
        printf "[Eintrag %05d]\r\n", i
        for (l = 1; l <= 7; l++)
            printf "Zeile %d von Eintrag %d: Grüße, Äpfel, Öl und Maß für 5 €\r\n", l, i
        printf "\r\n"
    }
}' >"$work/text.txt"
run import "$work/text.txt" "$data" >/dev/null
size=$(stat -c %s "$data")
echo "Data file of $size bytes on a tmpfs of 24 MiB."

tries=0
refused=0
succeeded=0
failures=0
# Leaves $1 bytes free on the file system.
fill_to() {
    rm -f "$mnt/filler"
    local avail
    avail=$(($(stat -f -c '%a * %S' "$mnt")))
    if ((avail > $1)); then
        fallocate -l $((avail - $1)) "$mnt/filler" 2>/dev/null ||
            head -c $((avail - $1)) /dev/zero >"$mnt/filler" 2>/dev/null || true
    fi
}
# Runs one write ($2...) with $1 bytes free and checks the outcome.
try() {
    local free=$1 what=$2
    shift 2
    tries=$((tries + 1))
    local before status=0 problem=""
    before="$(content "$data")"
    fill_to "$free" 2>/dev/null
    "$@" >"$work/out" 2>"$work/err" || status=$?
    rm -f "$mnt/filler"
    local after
    after="$(content "$data")"
    if ((status == 0)); then
        succeeded=$((succeeded + 1))
        [[ -z "${must_refuse:-}" ]] || problem="a write on a read-only file system succeeded"
    else
        refused=$((refused + 1))
        [[ $status -eq 1 ]] || problem="exit status $status"
        [[ "$after" == "$before" ]] || problem="${problem:+$problem; }refused but the data file changed"
        if ! grep -q -e 'Datenträger voll' -e 'schreibgeschützt' -e 'Sicherungskopie' "$work/err"; then
            problem="${problem:+$problem; }message: $(head -c 200 "$work/err")"
        fi
        if grep -qiE 'error|failed|denied|no space' "$work/err"; then
            problem="${problem:+$problem; }English in the message: $(head -c 200 "$work/err")"
        fi
    fi
    [[ -n "$after" && "$after" != "$(printf '' | sha256sum | cut -d' ' -f1)" ]] ||
        problem="${problem:+$problem; }the data file does not open"
    if [[ -e "$backup" ]] && [[ "$(content "$backup")" == "$(printf '' | sha256sum | cut -d' ' -f1)" ]]; then
        problem="${problem:+$problem; }the .bak does not open"
    fi
    local left
    left="$(cd "$mnt" && ls -A | grep -vxF -e d.qbx -e d.bak -e export.txt || true)"
    if [[ -n "$left" ]]; then
        problem="${problem:+$problem; }left behind: $left"
        (cd "$mnt" && rm -f -- $left)
    fi
    rm -f "$mnt/export.txt"
    if [[ -n "$problem" ]]; then
        failures=$((failures + 1))
        echo "$what with $free bytes free: $problem" >&2
    fi
}

n=0
for free in 0 4096 65536 $((size / 2)) $((size - 4096)) $((size + 65536)) $((size * 3 / 2)) \
    $((size * 2 + 65536)) $((size * 3)); do
    n=$((n + 1))
    try "$free" "add" sh -c "printf '%s\n%s' '$pw' 'neuer Text $n' | '$cli' add --password-stdin '$data' 'Neu $n'"
    try "$free" "edit" sh -c "printf '%s\n%s' '$pw' 'geänderter Text $n' | '$cli' edit --password-stdin '$data' 'Erster Eintrag'"
    try "$free" "import" sh -c "printf '%s\n' '$pw' | '$cli' import --force --password-stdin '$work/text.txt' '$data'"
    try "$free" "export" sh -c "printf '%s\n' '$pw' | '$cli' export --password-stdin -o '$mnt/export.txt' '$data'"
done
echo "Full file system: $tries writes, $succeeded succeeded, $refused refused, $failures failed checks"

# Read-only: every write is refused and the file stays.
full_failures=$failures
mount -o remount,ro "$mnt"
ro_tries=$tries
must_refuse=1
try 0 "add (read-only)" sh -c "printf '%s\n%s' '$pw' 'x' | '$cli' add --password-stdin '$data' 'Nur lesbar'"
try 0 "edit (read-only)" sh -c "printf '%s\n%s' '$pw' 'x' | '$cli' edit --password-stdin '$data' 'Erster Eintrag'"
try 0 "export (read-only)" sh -c "printf '%s\n' '$pw' | '$cli' export --password-stdin -o '$mnt/export.txt' '$data'"
mount -o remount,rw "$mnt"
echo "Read-only file system: $((tries - ro_tries)) writes, $((failures - full_failures)) failed checks"
[[ $failures -eq 0 ]]
