#!/usr/bin/env bash
# What a locked program still holds in its memory. Runs the program on a
# virtual X display (xvfb, openbox, xdotool), opens a data file with its
# password, types a note text, a word into the quick filter (Strg+F) and
# one into the search window (F3), locks with Strg+L, and then reads every
# readable mapping of the process (/proc/<pid>/mem) for the password, the
# typed text, a stored note and the two words, each in UTF-8 and UTF-16. Counts the hits per
# kind of mapping, then unlocks and checks that the typed text is back.
# Runs twice: with the program's wiping free() and with it switched off
# (QBX_NO_WIPING_FREE=1), so the figure shows what the wiping does.
#
# A hit of the whole text also counts as a hit of its end.
#
# Reading another process's memory needs root or a parent's right to trace
# it (the program is this script's child, which the usual ptrace_scope 1
# allows). Uses the build in build/ (or $QBX_BUILD_DIR). Exit status 1 when
# the wiping run leaves any hit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"

if [ -z "${QBX_IN_XVFB:-}" ]; then
    cmake --build "$build" --target quillbox quillbox-cli
    QBX_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

bin="$build/bin"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillbox-scan-XXXXXX")"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
# Distinct texts that occur nowhere else.
password='Sperr-Probe-93xq'
typed='Zaunkoenig-Tuer-8841'
stored='Kontonummer-5529-Elster'
# Words that match nothing, so the filter hides every line and the search
# walks every entry: the longest way through both.
filterword='Filterwort7305q'
findword='Suchwort6142k'
data="$work/notizen.qbx"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
wait_window() {
    for _ in $(seq 1 100); do
        if id=$(xdotool search --name "$1" 2>/dev/null | head -1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Counts the hits of each text in the process's memory, by kind of mapping.
scan() {
    python3 - "$1" "$password" "$typed" "$stored" "$filterword" "$findword" <<'PY'
import re, sys
pid = sys.argv[1]
texts = {"Kennwort": sys.argv[2], "getippter Text": sys.argv[3], "gespeicherte Notiz": sys.argv[4],
         "Filterwort": sys.argv[5], "Suchwort": sys.argv[6]}
needles = []
# Whole, and the last ten characters alone: glibc overwrites the head of a
# freed block with its list pointers, so a freed copy may keep only its tail.
for name, t in texts.items():
    needles.append((name + " UTF-8", t.encode("utf-8")))
    needles.append((name + " UTF-16", t.encode("utf-16-le")))
    needles.append((name + " Ende UTF-8", t[-10:].encode("utf-8")))
    needles.append((name + " Ende UTF-16", t[-10:].encode("utf-16-le")))
hits = {n: {} for n, _ in needles}
with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
    for line in maps:
        parts = line.split()
        start, end = (int(x, 16) for x in parts[0].split("-"))
        if "r" not in parts[1] or (len(parts) > 5 and parts[5] in ("[vvar]", "[vsyscall]")):
            continue
        where = parts[5] if len(parts) > 5 else "anonym"
        if where.startswith("/"):
            where = "Datei " + where.rsplit("/", 1)[-1]
        try:
            mem.seek(start)
            chunk = mem.read(end - start)
        except (OSError, ValueError, OverflowError):
            continue
        for name, b in needles:
            n = chunk.count(b)
            if n:
                hits[name][where] = hits[name].get(where, 0) + n
total = 0
for name, _ in needles:
    n = sum(hits[name].values())
    total += n
    detail = ", ".join(f"{w}: {c}" for w, c in sorted(hits[name].items()))
    print(f"  {name:34s} {n:3d}" + (f"   ({detail})" if detail else ""))
print(f"  {'zusammen':34s} {total:3d}")
sys.exit(0 if total == 0 else 3)
PY
}

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

result=0
for mode in wiping plain; do
    if [ "$mode" = plain ]; then
        export QBX_NO_WIPING_FREE=1
        label="ohne wischendes free()"
    else
        unset QBX_NO_WIPING_FREE
        label="mit wischendem free()"
    fi
    rm -f "$data" "$work/notizen.bak"
    printf '[Bank]\r\n%s\r\n\r\n[Tür]\r\nCode 4711' "$stored" >"$work/notizen.txt"
    printf '%s\n' "$password" | "$bin/quillbox-cli" import --password-stdin "$work/notizen.txt" "$data"
    rm -f "$work/notizen.txt"
    "$bin/quillbox" "$data" >"$work/quillbox.log" 2>&1 &
    quillbox=$!
    pids+=("$quillbox")
    wait_window 'Quillbox' >/dev/null || fail "no password dialog"
    sleep 1
    xdotool type --delay 30 "$password"
    xdotool key Return
    win="$(wait_window "Quillbox! - $data")" || fail "no main window"
    sleep 1
    # The first note ("Bank") is selected; its text is shown. Type at its end.
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + WIDTH - 100)) $((Y + 80)) click 1
    sleep 0.3
    xdotool key ctrl+End
    xdotool type --delay 30 " $typed"
    sleep 0.5
    # A word into the quick filter, then another one over it: the first is
    # left only in the field's undo history and in what the filter kept.
    xdotool key ctrl+f
    sleep 0.2
    xdotool type --delay 30 "$filterword"
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 30 "Bank"
    sleep 0.3
    # Esc empties the field and shows every line again.
    xdotool key Escape
    sleep 0.2
    # A word into the search window, searched once ("Alle Datensätze wurden
    # durchsucht." answered with Enter), then another one typed over it; the
    # window stays open for the lock.
    xdotool key F3
    wait_window '^Suchen$' >/dev/null || fail "no search window"
    sleep 0.3
    xdotool type --delay 30 "$findword"
    xdotool key Return
    sleep 0.8
    xdotool key Return
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 30 "Code"
    sleep 0.3
    # The control: unlocked, the scan must find the notes, or it sees nothing.
    echo "Offen, $label (Kontrolle):"
    status=0
    scan "$quillbox" || status=$?
    [ "$status" -eq 3 ] || fail "the scan found no note in the open program: it cannot see the memory"
    xdotool key ctrl+l
    sleep 1.5
    echo "Gesperrt, $label: Treffer im Speicher des Programms"
    status=0
    scan "$quillbox" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "the scan failed"
    if [ "$mode" = wiping ] && [ "$status" -ne 0 ]; then
        result=1
    fi
    # Unlocked again, the typed text is back: quit and save, then read it.
    xdotool type --delay 30 "$password"
    xdotool key Return
    sleep 1.5
    # The focus is back in the list, as at the lock; Enter goes into the text.
    xdotool key Return
    sleep 0.2
    xdotool key ctrl+End
    xdotool type --delay 30 '.'
    xdotool key alt+d
    sleep 0.3
    xdotool key b
    wait_window '^Quillbox!$' >/dev/null || fail "no question before closing"
    sleep 0.3
    xdotool key alt+j
    for _ in $(seq 1 100); do
        kill -0 "$quillbox" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$quillbox" 2>/dev/null && fail "the program did not end"
    text="$(printf '%s\n' "$password" | "$bin/quillbox-cli" show --password-stdin "$data" Bank)"
    case "$text" in
    *"$typed".) ;;
    *) fail "the typed text was not kept through the lock: '$text'" ;;
    esac
done
exit "$result"
