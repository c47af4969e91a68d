#!/usr/bin/env bash
# quillbox-cli beside its floor, in one run: the parts of the floor alone
# (benchmarks/bm_floor: one derivation, the read of the file, read +
# derivation + decipher, and the same writing the deciphered bytes), the
# commands ls, search, show, export and edit as installed and with
# QBX_HUGEPAGES=0, and the cost of one command in a session (quillbox-cli
# open). CPU (user + system), medians of R interleaved rounds (default 11),
# processes pinned to two processors when taskset is there.
#
#   benchmarks/floor.sh [N] [R] [GENERATOR]
#
# GENERATOR as for side-by-side.sh (default benchmarks/gen-notes.py). N may
# also be a data file's text of one's own: QBX_FLOOR_TEXT=FILE with the
# subject to show in QBX_FLOOR_SUBJECT.
#
# The floor of ls, search and show is read + derivation + decipher; of export
# the same with the bytes written; of edit that plus one more pass of the
# cipher (the seal) and the write. ratio = command / floor.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${QBX_BUILD_DIR:-$root/build}/bin"
cli="$bin/quillbox-cli"
floor="$bin/bm_floor"
n="${1:-20000}"
rounds="${2:-11}"
gen="${3:-$root/benchmarks/gen-notes.py}"
[ -x "$cli" ] && [ -x "$floor" ] || { echo "$cli oder $floor fehlt: cmake --build build" >&2; exit 2; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
pw='Vergleich-1'
pin=()
command -v taskset >/dev/null && [ "$(nproc)" -ge 4 ] && pin=(taskset -c 2,3)

if [ -n "${QBX_FLOOR_TEXT:-}" ]; then
    text="$QBX_FLOOR_TEXT"
    subj="${QBX_FLOOR_SUBJECT:?QBX_FLOOR_SUBJECT fehlt}"
else
    python3 "$gen" "$tmp" "$n"
    text="$tmp/notes-$n.txt"
    subj="Eintrag $(printf '%06d' "$n")"
fi
f="$tmp/q.qbx"
printf '%s\n' "$pw" | "$cli" import --password-stdin "$text" "$f" >/dev/null
# Every edit starts from the file as imported, so that the shape stays (an
# edit of the one large note would otherwise leave a small one behind).
e="$tmp/e.qbx"
fresh() { cp "$f" "$e"; rm -f "$tmp/e.bak"; }

# One measured call: appends "NAME CPU-seconds peak-KiB"; stdin is $2.
measure() {
    local name="$1" input="$2"; shift 2
    printf '%b' "$input" | /usr/bin/time -f '%U %S %M' -o "$tmp/t" "${pin[@]}" "$@" >/dev/null 2>"$tmp/err" || {
        [[ $name == *search* ]] || { echo "fehlgeschlagen: $* ($(cat "$tmp/err"))" >&2; touch "$tmp/failed"; }; }
    # A command that exits non-zero (search without a hit) has a line more in front.
    read -r u s m < <(tail -n 1 "$tmp/t")
    echo "$name $(echo "$u + $s" | bc) $m" >>"$tmp/results"
}
# A session of one command and of K (the same command K times).
session_input() {
    local k="$1" cmd="$2" i
    printf '%s\\n' "$pw"
    for ((i = 0; i < k; i++)); do
        case $cmd in
            edit) printf "edit '%s'\\\\nRunde %s zielwort\\\\n.\\\\n" "$subj" "$i" ;;
            show) printf "show '%s'\\\\n" "$subj" ;;
            search) printf 'search zielwort\\n' ;;
            *) printf '%s\\n' "$cmd" ;;
        esac
    done
}
k=40
: >"$tmp/results"
for r in $(seq 1 "$rounds"); do
    measure kdf "" "$floor" kdf
    measure read "" "$floor" read "$f"
    measure decipher "$pw\n" "$floor" decipher "$f"
    measure decipher-print "$pw\n" "$floor" decipher-print "$f"
    for hp in "" 0; do
        env=(env QBX_HUGEPAGES="${hp:-default}")
        [ -n "$hp" ] || env=(env)
        measure "ls$hp" "$pw\n" "${env[@]}" "$cli" ls --password-stdin "$f"
        measure "search$hp" "$pw\n" "${env[@]}" "$cli" search --password-stdin "$f" zielwort
        measure "show$hp" "$pw\n" "${env[@]}" "$cli" show --password-stdin "$f" "$subj"
        measure "export$hp" "$pw\n" "${env[@]}" "$cli" export --password-stdin "$f"
        fresh
        measure "edit$hp" "$pw\nRunde $r zielwort\n" "${env[@]}" "$cli" edit --password-stdin "$e" "$subj"
    done
    for cmd in ls search show edit; do
        fresh
        measure "s1-$cmd" "$(session_input 1 "$cmd")" "$cli" open --password-stdin "$e"
        fresh
        measure "sk-$cmd" "$(session_input "$k" "$cmd")" "$cli" open --password-stdin "$e"
    done
done
[ ! -e "$tmp/failed" ] || { echo "Ein Aufruf ist fehlgeschlagen." >&2; exit 1; }
python3 - "$tmp/results" "$rounds" "$k" "$(stat -c %s "$f")" <<'PY'
import sys, statistics
path, rounds, k, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
cpu, mem = {}, {}
for line in open(path):
    name, c, m = line.split()
    cpu.setdefault(name, []).append(float(c))
    mem.setdefault(name, []).append(int(m))
med = lambda name: statistics.median(cpu[name])
peak = lambda name: max(mem[name]) / 1024
kdf, read, dec, decp = med("kdf"), med("read"), med("decipher"), med("decipher-print")
cipher = max(dec - kdf - read, 0.0)
floors = {"ls": dec, "search": dec, "show": dec, "export": decp, "edit": dec + cipher}
print(f"Medians of {rounds} interleaved rounds; file {size / 1e6:.1f} MB; CPU seconds; "
      f"load {open('/proc/loadavg').read().split()[0]}")
print(f"floor parts: derivation {kdf:.3f}, read {read:.3f}, read+derivation+decipher {dec:.3f}, "
      f"the same + bytes written {decp:.3f}")
print(f"{'command':8}{'CPU':>8}{'ratio':>7}{'hp=0':>8}{'ratio':>7}{'floor':>8}{'peak MiB':>9}"
      f"{'session/cmd':>12}{'single/session':>15}")
for c in ("ls", "search", "show", "export", "edit"):
    a, b, fl = med(c), med(c + "0"), floors[c]
    line = f"{c:8}{a:8.3f}{a / fl:7.2f}{b:8.3f}{b / fl:7.2f}{fl:8.3f}{peak(c):9.0f}"
    if "s1-" + c in cpu:
        per = max((med("sk-" + c) - med("s1-" + c)) / (k - 1), 1e-4)
        line += f"{per * 1000:10.1f}ms{a / per:14.0f}x"
    print(line)
print("ratio: command / floor; hp=0: QBX_HUGEPAGES=0; session/cmd: one more command in a "
      "session; single/session: the command alone / one in a session")
PY
