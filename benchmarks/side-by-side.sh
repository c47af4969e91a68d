#!/usr/bin/env bash
# quillbox-cli against keepassxc-cli on the same generated notes: the fixed
# cost of a call (a file of 1 note) and the added cost of N notes (default
# 20,000) for ls, search, show, edit, add, rm and export, CPU (user +
# system) and wall time, and the peak memory. Runs are interleaved (every
# command of both programs once per round) and the medians of R rounds
# (default 11) are printed. Install the peer first: benchmarks/install-peer.sh.
#
#   benchmarks/side-by-side.sh [N] [R] [GENERATOR]
#
# GENERATOR writes the notes of both programs as benchmarks/gen-notes.py does
# (the default; benchmarks/gen-varied.py gives texts of varied lengths).
#
# quillbox-cli runs as installed users run it (huge pages asked for by the
# program itself); QBX_HUGEPAGES=0 in the environment measures without.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${QBX_BUILD_DIR:-$root/build}/bin/quillbox-cli"
n="${1:-20000}"
rounds="${2:-11}"
gen="${3:-$root/benchmarks/gen-notes.py}"
command -v keepassxc-cli >/dev/null || { echo "keepassxc-cli fehlt: benchmarks/install-peer.sh" >&2; exit 2; }
[ -x "$cli" ] || { echo "$cli fehlt: scripts/build.sh" >&2; exit 2; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
pw='Vergleich-1'

# The same notes for both (the generator): subjects "Eintrag 000001" ...;
# "zielwort" only in the last.
python3 "$gen" "$tmp" "$n"

for count in 1 "$n"; do
    printf '%s\n' "$pw" | "$cli" import --password-stdin "$tmp/notes-$count.txt" "$tmp/q-$count.qbx" >/dev/null
    printf '%s\n%s\n' "$pw" "$pw" | keepassxc-cli import -q -p "$tmp/notes-$count.xml" "$tmp/k-$count.kdbx" >/dev/null 2>&1
done

# One measured call: prints "wall user sys maxKiB"; the command's stdin is $1.
measure() {
    local input="$1"; shift
    printf '%b' "$input" | /usr/bin/time -f '%e %U %S %M' -o "$tmp/t" "$@" >/dev/null 2>"$tmp/err" || {
        echo "fehlgeschlagen: $* ($(cat "$tmp/err"))" >&2; touch "$tmp/failed"; }
    cat "$tmp/t"
}

out="$tmp/results"
: >"$out"
last="Eintrag $(printf '%06d' "$n")"
for r in $(seq 1 "$rounds"); do
    for count in 1 "$n"; do
        q="$tmp/q-$count.qbx"; k="$tmp/k-$count.kdbx"
        subj="Eintrag $(printf '%06d' "$count")"
        echo "q ls $count $(measure "$pw\n" "$cli" ls --password-stdin "$q")" >>"$out"
        echo "k ls $count $(measure "$pw\n" keepassxc-cli ls -q "$k")" >>"$out"
        echo "q search $count $(measure "$pw\n" "$cli" search --password-stdin "$q" zielwort)" >>"$out"
        echo "k search $count $(measure "$pw\n" keepassxc-cli search -q "$k" zielwort)" >>"$out"
        echo "q show $count $(measure "$pw\n" "$cli" show --password-stdin "$q" "$subj")" >>"$out"
        echo "k show $count $(measure "$pw\n" keepassxc-cli show -q -a Notes "$k" "$subj")" >>"$out"
        # The edited text keeps the search word, so that every round's search finds it.
        echo "q edit $count $(measure "$pw\nGeändert in Runde $r zielwort\n" "$cli" edit --password-stdin "$q" "$subj")" >>"$out"
        echo "k edit $count $(measure "$pw\n" keepassxc-cli edit -q --notes "Geändert in Runde $r zielwort" "$k" "$subj")" >>"$out"
        echo "q add $count $(measure "$pw\nNeu in Runde $r\n" "$cli" add --password-stdin "$q" "Neu $r")" >>"$out"
        echo "k add $count $(measure "$pw\n" keepassxc-cli add -q --notes "Neu in Runde $r" "$k" "Neu $r")" >>"$out"
        echo "q rm $count $(measure "$pw\n" "$cli" rm --password-stdin "$q" "Neu $r")" >>"$out"
        echo "k rm $count $(measure "$pw\n" keepassxc-cli rm -q "$k" "Neu $r")" >>"$out"
        echo "q export $count $(measure "$pw\n" "$cli" export --password-stdin "$q")" >>"$out"
        echo "k export $count $(measure "$pw\n" keepassxc-cli export -q -f xml "$k")" >>"$out"
    done
done

[ ! -e "$tmp/failed" ] || { echo "Ein Aufruf ist fehlgeschlagen." >&2; exit 1; }
python3 - "$out" "$n" "$rounds" <<'PY'
import sys, statistics
path, n, rounds = sys.argv[1], sys.argv[2], sys.argv[3]
rows = {}
for line in open(path):
    prog, cmd, count, wall, user, sys_, kib = line.split()
    rows.setdefault((prog, cmd, count), []).append((float(wall), float(user) + float(sys_), int(kib)))
def med(prog, cmd, count, i):
    return statistics.median(v[i] for v in rows[(prog, cmd, count)])
print(f"Medians of {rounds} interleaved rounds; {n} notes; seconds, peak memory in MiB; "
      f"load {open('/proc/loadavg').read().split()[0]}")
print(f"{'':8} {'fixed CPU':>18} {'fixed wall':>18} {'added CPU':>24} {'added wall':>24} {'peak MiB':>16}")
print(f"{'call':8} {'quillbox':>9}{'peer':>9} {'quillbox':>9}{'peer':>9} {'quillbox':>9}{'peer':>9}{'ratio':>6} "
      f"{'quillbox':>9}{'peer':>9}{'ratio':>6} {'quillbox':>8}{'peer':>8}")
for cmd in ("ls", "search", "show", "edit", "add", "rm", "export"):
    fq, fk = med("q", cmd, "1", 1), med("k", cmd, "1", 1)
    wq, wk = med("q", cmd, "1", 0), med("k", cmd, "1", 0)
    aq, ak = med("q", cmd, n, 1) - fq, med("k", cmd, n, 1) - fk
    bq, bk = med("q", cmd, n, 0) - wq, med("k", cmd, n, 0) - wk
    mq, mk = med("q", cmd, n, 2) / 1024, med("k", cmd, n, 2) / 1024
    ratio = lambda a, b: (b / a) if a > 0 else float("inf")
    print(f"{cmd:8} {fq:9.3f}{fk:9.3f} {wq:9.3f}{wk:9.3f} {aq:9.3f}{ak:9.3f}{ratio(aq, ak):6.1f} "
          f"{bq:9.3f}{bk:9.3f}{ratio(bq, bk):6.1f} {mq:8.0f}{mk:8.0f}")
print("fixed: a file of 1 note; added: N notes minus 1 note; ratio: peer / quillbox")
PY
