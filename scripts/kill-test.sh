#!/usr/bin/env bash
# Kill test: starts real saves of a large data file with quillbox-cli and kills
# each at another moment (SIGKILL, SIGTERM and SIGINT in turn). After every kill
# it checks that the data file opens to the old or the new content, that the
# ".bak" opens, and that no temporary file is left beside them.
#
#   scripts/kill-test.sh [-n KILLS] [-e ENTRIES] [-b BUILD_DIR] [-d FOLDER]
#
# KILLS defaults to 100, ENTRIES to 100000 (about 55 MB of notes). The moments
# spread evenly over the whole run of a save (reading, key derivation, sealing,
# ".bak" copy, writing, renaming). Exit status 0 when every check held.
set -euo pipefail
# Job control: background commands of a script would otherwise ignore SIGINT.
set -m

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kills=100
entries=100000
build="${QBX_BUILD_DIR:-$root/build}"
parent="${TMPDIR:-/tmp}"
while getopts "n:e:b:d:" opt; do
    case "$opt" in
    n) kills="$OPTARG" ;;
    e) entries="$OPTARG" ;;
    b) build="$OPTARG" ;;
    d) parent="$OPTARG" ;;
    *) echo "usage: $0 [-n KILLS] [-e ENTRIES] [-b BUILD_DIR] [-d FOLDER]" >&2; exit 2 ;;
    esac
done
cli="$build/bin/quillbox-cli"
[[ -x "$cli" ]] || { echo "quillbox-cli not found in $build/bin (build first)" >&2; exit 2; }

work="$(mktemp -d "$parent/qbx-kill-XXXXXX")"
data="$work/d.qbx"
# Outside the data file's folder, which must hold nothing else.
exported="$(mktemp "$parent/qbx-kill-export-XXXXXX")"
trap 'rm -rf "$work" "$exported" "$exported.err"' EXIT
backup="$work/d.bak"
pw="Kill-Test-Kennwort"
counter="Zähler"

now_ns() { date +%s%N; }
run() { printf '%s\n' "$pw" | "$cli" "$1" --password-stdin "${@:2}"; }

echo "Building a data file of $entries entries in $work ..."
awk -v n="$entries" 'BEGIN {
    for (i = 1; i <= n; i++) {
        printf "[Eintrag %06d]\r\n", i
        for (l = 1; l <= 7; l++)
            printf "Zeile %d von Eintrag %d: Grüße, Äpfel, Öl und Maß für 5 €, damit es lang wird\r\n", l, i
        printf "\r\n"
    }
    printf "[Zähler]\r\n0"
}' > "$work/text.txt"
run import "$work/text.txt" "$data" > /dev/null
rm "$work/text.txt"

# Everything but the counter's value, which the saves change.
fingerprint() { sed '$d' | sha256sum | cut -d' ' -f1; }
expected="$(run export "$data" | fingerprint)"

# One save without a kill: how long a save runs, and the first ".bak".
start=$(now_ns)
printf '%s\n%s' "$pw" 1 | "$cli" edit --password-stdin "$data" "$counter"
duration_ns=$(( $(now_ns) - start ))
value=1
echo "A save takes $(( duration_ns / 1000000 )) ms; killing $kills saves."

signals=(KILL TERM INT)
failures=0
before_commit=0
after_commit=0
finished=0
for (( k = 1; k <= kills; k++ )); do
    new=$(( value + 1 ))
    sig="${signals[$(( k % 3 ))]}"
    # Moments k/kills of the run and somewhat beyond it, so that the last saves
    # finish although a loaded machine runs them slower than the measured one.
    delay_ns=$(( duration_ns * k * 130 / (kills * 100) ))
    printf '%s\n%s' "$pw" "$new" | "$cli" edit --password-stdin "$data" "$counter" &
    pid=$!
    sleep "$(printf '%d.%09d' $(( delay_ns / 1000000000 )) $(( delay_ns % 1000000000 )))"
    kill -s "$sig" "$pid" 2> /dev/null || true
    status=0
    wait "$pid" 2> /dev/null || status=$?

    problem=""
    if ! run export "$data" > "$exported" 2> "$exported.err"; then
        problem="the data file does not open: $(head -c 300 "$exported.err")"
    else
        got="$(tail -n 1 "$exported" | tr -d '\r')"
        if [[ "$(fingerprint < "$exported")" != "$expected" ]]; then
            problem="the notes differ from the old and the new content"
        elif [[ "$got" == "$new" ]]; then
            after_commit=$(( after_commit + 1 ))
            value=$new
        elif [[ "$got" == "$value" ]]; then
            before_commit=$(( before_commit + 1 ))
            [[ $status -eq 0 ]] && problem="the save reported success but the old content is there"
        else
            problem="the counter is '$got', neither $value nor $new"
        fi
    fi
    [[ $status -eq 0 ]] && finished=$(( finished + 1 ))
    if [[ -e "$backup" ]] && ! run ls "$backup" > /dev/null 2>&1; then
        problem="${problem:+$problem; }the .bak does not open"
    fi
    left="$(cd "$work" && ls -A | grep -vxF -e d.qbx -e d.bak || true)"
    if [[ -n "$left" ]]; then
        problem="${problem:+$problem; }left behind: $left"
        (cd "$work" && rm -f -- $left)
    fi
    if [[ -n "$problem" ]]; then
        failures=$(( failures + 1 ))
        echo "kill $k (SIG$sig after $(( delay_ns / 1000000 )) ms): $problem" >&2
    fi
    (( k % 10 == 0 )) && echo "$k kills, $failures failed checks"
done

echo "Kills: $kills (SIGKILL, SIGTERM, SIGINT in turn), spread over $(( duration_ns * 130 / 100000000 )) ms"
echo "Old content after the kill: $before_commit; new content: $after_commit (of these, saves that finished before the signal: $finished)"
echo "Damaged or unreadable files, unreadable .bak or leftovers: $failures"
[[ $failures -eq 0 ]]
