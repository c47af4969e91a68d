#!/usr/bin/env bash
# The clipboard with a real clipboard manager that puts texts back: Parcellite
# (Debian package parcellite) runs on a virtual X display next to the real
# program. A note's text is copied with Strg+C from the text box, and the
# script checks, with xclip, that
#   1. the clipboard holds the note right after the copy;
#   2. once the clearing time (2 s here) has run out it is empty and stays
#      empty while Parcellite runs (Parcellite fills a clipboard without an
#      owner with the last text it saw), and the program still owns it;
#   3. the middle-click selection the program set is emptied the same way;
#   4. a text copied by another program afterwards stays, untouched;
#   5. after Strg+L (lock) the clipboard is empty and stays so as in 2;
#   6. the program gives the clipboard up at the end (no owner left; looked at
#      with Parcellite stopped, which would take it at once). What Parcellite
#      does after the end is its own business: it took the note into its
#      history at the copy (it heeds no mark) and may put it back then.
#
# With -m clipman the manager is xfce4-clipman (Debian package xfce4-clipman),
# with -m diodon Diodon (Debian package diodon); with -m copyq it is CopyQ (Debian package copyq), and the script also checks
# that the note never enters CopyQ's history (CopyQ heeds the mark
# application/x-copyq-hidden).
#
#   scripts/clipboard-manager-check.sh [-m parcellite|clipman|diodon|copyq] [-b BUILD_DIR]
#                                      [-D DISPLAY_NUMBER]
#
# Needs Xvfb, openbox, xdotool, xclip, the manager and dbus-daemon. The program
# runs with a HOME, XDG folders and a session bus of its own under a temporary
# folder, removed at the end. Exit status 0 when every check held.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
display_number=64
manager=parcellite
while getopts "m:b:D:" opt; do
    case "$opt" in
    m) manager="$OPTARG" ;;
    b) build="$OPTARG" ;;
    D) display_number="$OPTARG" ;;
    *) echo "usage: $0 [-m parcellite|clipman|diodon|copyq] [-b BUILD_DIR] [-D DISPLAY_NUMBER]" >&2; exit 2 ;;
    esac
done
case "$manager" in
parcellite) manager_command=(parcellite -n) ;;
copyq) manager_command=(copyq) ;;
clipman) manager_command=(xfce4-clipman) ;;
diodon) manager_command=(diodon) ;;
*) echo "unknown manager $manager (parcellite, clipman, diodon or copyq)" >&2; exit 2 ;;
esac
bin="$build/bin"
for t in quillbox quillbox-cli; do
    [[ -x "$bin/$t" ]] || { echo "$t not found in $bin (build first)" >&2; exit 2; }
done
for t in Xvfb openbox xdotool xclip "${manager_command[0]}" dbus-daemon; do
    command -v "$t" >/dev/null || { echo "$t is missing (apt-get install ${t,,})" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/qbx-clipcheck-XXXXXX")"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 0.3
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config/Tessmark" "$work/cache" "$work/share" "$work/state" \
    "$work/runtime" "$work/tmp" "$work/data"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_DATA_HOME="$work/share" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
    TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

export DISPLAY=":$display_number"
if [[ ! -e "/tmp/.X11-unix/X$display_number" ]]; then
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
        [[ -e "/tmp/.X11-unix/X$display_number" ]] && break
        sleep 0.1
    done
fi
xdpyinfo >/dev/null 2>&1 || xdotool getmouselocation >/dev/null 2>&1 ||
    { echo "display $DISPLAY cannot be reached" >&2; exit 2; }
bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
export DBUS_SESSION_BUS_ADDRESS
pids+=("$(sed -n 2p <<<"$bus")")

openbox >/dev/null 2>&1 &
pids+=($!)

pw="Ablage-Test-Kennwort"
secret="Tresorcode 4711-0815"
data="$work/data/c.qbx"
printf '%s\r\n' "[Tresor]" "$secret" "" "[Zweite]" "anderes" >"$work/tmp/notes.txt"
printf '%s\n' "$pw" | "$bin/quillbox-cli" import --password-stdin "$work/tmp/notes.txt" "$data" \
    >/dev/null
rm -f "$work/tmp/notes.txt"
# The settings as the program keeps them: the section "2.0/Security" of
# Tessmark/Quillbox.conf, each number as "dword:".
printf '%s\n' "[2.0/Security]" "ClearClipboardSeconds=dword:2" "LockAfterSeconds=dword:0" \
    >"$work/config/Tessmark/Quillbox.conf"

failures=0
check() {
    if eval "$2"; then
        echo "ok   $1"
    else
        echo "FAIL $1" >&2
        failures=$((failures + 1))
    fi
}
clip() { timeout 3 xclip -o -selection "${1:-clipboard}" 2>/dev/null || true; }
# True while some program owns the selection: only an owner answers TARGETS.
# shellcheck disable=SC2120 # called with "primary" from the checks' texts
owned() { timeout 3 xclip -o -selection "${1:-clipboard}" -t TARGETS >/dev/null 2>&1; }
# True while an owner holds the clipboard with no text in it: the program's
# empty clipboard (Parcellite would only own it with a text).
owned_empty() { owned && [[ -z "$(clip)" ]]; }
# True when the clipboard stays without the note for $1 seconds, looked at
# every half second (Parcellite looks every half second as well).
stays_clear() {
    for _ in $(seq 1 $(($1 * 2))); do
        [[ "$(clip "${2:-clipboard}")" != *4711* ]] || return 1
        sleep 0.5
    done
}
wait_active() {
    local id
    for _ in $(seq 1 200); do
        id="$(xdotool getactivewindow 2>/dev/null)" &&
            [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]] && { echo "$id"; return 0; }
        sleep 0.05
    done
    echo "no window '$1' came" >&2
    return 1
}
# Copies the first note's text: Strg+F and Enter in the empty filter field
# select the list, Enter goes into the text, Strg+A Strg+C copy it.
copy_note() {
    xdotool key ctrl+f
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool key ctrl+a
    sleep 0.2
    xdotool key ctrl+c
    sleep 0.5
}
start_program() {
    "$bin/quillbox" "$data" >>"$work/quillbox.log" 2>&1 &
    quillbox=$!
    pids+=("$quillbox")
    wait_active "Quillbox! - Kennwort" >/dev/null
    xdotool type --delay 20 "$pw"
    xdotool key Return
    wait_active "Quillbox! - $data" >/dev/null
}

# True when CopyQ's history holds no item with the note.
copyq_history_clear() {
    local n i
    n="$(copyq count)" || return 1
    for ((i = 0; i < n; i++)); do
        [[ "$(copyq read "$i")" != *4711* ]] || return 1
    done
}
"${manager_command[@]}" >/dev/null 2>&1 &
manager_pid=$!
pids+=("$manager_pid")
if [[ "$manager" == copyq ]]; then
    for _ in $(seq 1 100); do
        copyq count >/dev/null 2>&1 && break
        sleep 0.1
    done
fi
sleep 2

start_program
copy_note
check "the note is on the clipboard after Strg+C" '[[ "$(clip)" == "$secret" ]]'
check "the note is in the middle-click selection" '[[ "$(clip primary)" == "$secret" ]]'
[[ "$manager" != copyq ]] || check "CopyQ kept the note out of its history" 'copyq_history_clear'
sleep 3
check "after the clearing time the clipboard stays empty with $manager running" 'stays_clear 5'
check "the program still owns the empty clipboard" 'owned_empty'
check "the selection stays empty as well" 'stays_clear 1 primary'

printf 'fremder Text' | xclip -selection clipboard
sleep 1.5
check "a text copied elsewhere stays" '[[ "$(clip)" == "fremder Text" ]]'
[[ "$manager" != copyq ]] ||
    check "CopyQ keeps the other text (it watches the clipboard)" '[[ "$(copyq read 0)" == "fremder Text" ]]'

copy_note
check "copied again" '[[ "$(clip)" == "$secret" ]]'
xdotool key ctrl+l
sleep 1
check "after Strg+L the clipboard stays empty with $manager running" 'stays_clear 5'
check "the locked program still owns the empty clipboard" 'owned_empty'

[[ "$manager" != copyq ]] || check "CopyQ kept the note out of its history after the lock" 'copyq_history_clear'
# The end, with the manager stopped: else it might own the clipboard at once.
kill "$manager_pid" 2>/dev/null || true
sleep 0.5
check "the manager has left the empty clipboard to the program" 'owned_empty'
kill -TERM "$quillbox" 2>/dev/null || true
for _ in $(seq 1 100); do
    kill -0 "$quillbox" 2>/dev/null || break
    sleep 0.1
done
check "the program has ended" '! kill -0 "$quillbox" 2>/dev/null'
check "at the end the program left the clipboard without an owner" '! owned'
check "and the selection as well" '! owned primary'

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks held"
