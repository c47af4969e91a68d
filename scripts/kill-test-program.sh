#!/usr/bin/env bash
# Kill test of the program: saves of a large data file started from the main
# window of a real quillbox process on a virtual X display, each killed at
# another moment (SIGKILL, SIGTERM and SIGINT in turn). After every kill it
# checks that the data file opens to the old or the new content, that the
# ".bak" opens and holds every note, and that nothing but the data file, its
# ".bak" and its lock file is left in the folder.
#
#   scripts/kill-test-program.sh [-n KILLS] [-e ENTRIES] [-b BUILD_DIR] [-d FOLDER]
#
# KILLS defaults to 40, ENTRIES to 100000 (about 55 MB of notes). Each round
# starts the program, types the password, appends one letter to the first note
# with the keyboard and chooses "&Speichern" from the "&Datei" menu; the kill
# falls somewhere between that choice and a little after the moment a measured
# save put the new file in place. Every step of that keyboard path is checked
# as it happens (the password dialog and the main window having the keyboard,
# " *" in the caption, the menu opening and closing); one that does not take
# effect stops the test with a message, and with a picture of the screen in
# $QBX_KILL_SHOTS when that names a folder (typed.png is taken after typing
# either way). Needs xvfb, xdotool, openbox and, for the pictures, imagemagick
# (scripts/install-deps.sh). Settings stay in a temporary folder. Exit status 0
# when every check held.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kills=40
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
if [ -z "${QBX_IN_XVFB:-}" ]; then
    for t in quillbox quillbox-cli; do
        [[ -x "$build/bin/$t" ]] || { echo "$t not found in $build/bin (build first)" >&2; exit 2; }
    done
    QBX_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" -n "$kills" -e "$entries" \
        -b "$build" -d "$parent"
fi
bin="$build/bin"

work="$(mktemp -d "$parent/qbx-killprog-XXXXXX")"
folder="$work/Dokumente"
data="$folder/d.qbx"
backup="$folder/d.bak"
exported="$work/export.txt"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime" "$folder"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
pw="Kill-Test-Kennwort"

now_ns() { date +%s%N; }
cli() { printf '%s\n' "$pw" | "$bin/quillbox-cli" "$1" --password-stdin "${@:2}"; }
# Everything but the first note, whose text the saves change.
fingerprint() { grep -aEv $'^0x*\r?$' | sha256sum | cut -d' ' -f1; }
counter() { cli show "$1" "AAA Zähler" | tr -d '\r'; }
# A picture of the screen as $1.png when QBX_KILL_SHOTS names a folder.
shot() { [ -z "${QBX_KILL_SHOTS:-}" ] || import -window root "$QBX_KILL_SHOTS/$1.png" 2>/dev/null || true; }
# A step of the keyboard path that did not take effect: the rounds after it
# would measure nothing, so the test stops here.
step_failed() {
    echo "$round: $1" >&2
    shot "failed-$2"
    exit 1
}
# Waits until the window that has the keyboard is named $1 and prints its id:
# keys sent before would go to whatever window had it.
wait_active() {
    local id
    for _ in $(seq 1 600); do
        id="$(xdotool getactivewindow 2>/dev/null)" &&
            [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
# Waits until the program shows $1 windows (its menus are windows of their own).
visible_windows() { { xdotool search --onlyvisible --pid "$quillbox" 2>/dev/null || true; } | wc -l; }
wait_windows() {
    for _ in $(seq 1 100); do
        [ "$(visible_windows)" -eq "$1" ] && return 0
        sleep 0.01
    done
    return 1
}
wait_caption() {
    for _ in $(seq 1 "$2"); do
        [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

echo "Building a data file of $entries entries in $work ..."
awk -v n="$entries" 'BEGIN {
    printf "[AAA Zähler]\r\n0\r\n\r\n"
    for (i = 1; i <= n; i++) {
        printf "[Eintrag %06d]\r\n", i
        for (l = 1; l <= 7; l++)
            printf "Zeile %d von Eintrag %d: Grüße, Äpfel, Öl und Maß für 5 €, damit es lang wird\r\n", l, i
        if (i < n) printf "\r\n"
    }
}' >"$work/text.txt"
cli import "$work/text.txt" "$data" >/dev/null
rm "$work/text.txt"
expected="$(cli export "$data" | fingerprint)"
[ -n "${QBX_KILL_SHOTS:-}" ] && cli export "$data" > "$QBX_KILL_SHOTS/expected.txt"

openbox >/dev/null 2>&1 &
pids+=($!)
# Killed at the end; no "Killed" line for it.
disown
sleep 1

# Starts the program on the data file and opens it; sets win to the main
# window's id.
start_program() {
    "$bin/quillbox" "$data" >>"$work/quillbox.log" 2>&1 &
    quillbox=$!
    pids+=("$quillbox")
    if ! wait_active "Quillbox! - Kennwort" >/dev/null; then
        shot "no-password-dialog-$k"
        return 1
    fi
    xdotool type --delay 20 "$pw"
    xdotool key Return
    if ! win="$(wait_active "Quillbox! - $data")"; then
        shot "not-opened-$k"
        return 1
    fi
}
# Appends "x" to the first note and chooses "&Speichern"; returns when the
# menu item has been chosen.
change_and_save() {
    # Keys that move the list's selection keep the focus in the list, so the
    # way into a text is Enter. Strg+F and Enter in the (empty) filter field
    # select the first line and put the focus into the list from wherever it
    # is; Enter there goes into that note's text.
    xdotool key ctrl+f
    xdotool key Return
    xdotool key Return
    xdotool key ctrl+End
    xdotool type "x"
    wait_caption "Quillbox! - $data *" 100 ||
        step_failed "the typed \"x\" did not mark the window changed (no \" *\" in the caption)" "typed-$k"
    shot typed
    local shown
    shown="$(visible_windows)"
    xdotool key alt+d
    wait_windows $((shown + 1)) || step_failed "alt+d did not open the menu \"&Datei\"" "menu-$k"
    xdotool key s
    wait_windows "$shown" || step_failed "s did not choose \"&Speichern\" (the menu stays open)" "save-$k"
}
stop_program() {
    kill -9 "$quillbox" 2>/dev/null || true
    wait "$quillbox" 2>/dev/null || true
}

# One save without a kill: how long it runs until the new file takes the data
# file's place (a new inode; cheaper to watch than the caption).
round="the measured save"
k=0
start_program || { echo "$round: the program did not open the data file" >&2; exit 1; }
inode="$(stat -c %i "$data")"
change_and_save
start=$(now_ns)
replaced=""
for _ in $(seq 1 6000); do
    [ "$(stat -c %i "$data")" != "$inode" ] && { replaced=1; break; }
    sleep 0.005
done
duration_ns=$(($(now_ns) - start))
[ -n "$replaced" ] || step_failed "\"&Speichern\" put no new file in place" "measured-save"
wait_caption "Quillbox! - $data" 600 || step_failed "the caption kept \" *\" after the save" "measured-caption"
stop_program
value="0x"
got="$(counter "$data")"
[ "$got" = "$value" ] || { echo "$round: the first note holds '$got' instead of '$value'" >&2; exit 1; }
echo "A save from the main window puts the new file in place after $((duration_ns / 1000000)) ms; killing $kills saves."

signals=(KILL TERM INT)
failures=0
before_commit=0
after_commit=0
for ((k = 1; k <= kills; k++)); do
    round="kill $k"
    sig="${signals[$((k % 3))]}"
    delay_ns=$((duration_ns * k * 115 / (kills * 100)))
    if ! start_program; then
        failures=$((failures + 1))
        echo "kill $k: the program did not open the data file" >&2
        stop_program
        continue
    fi
    change_and_save
    sleep "$(printf '%d.%09d' $((delay_ns / 1000000000)) $((delay_ns % 1000000000)))"
    kill -s "$sig" "$quillbox" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$quillbox" 2>/dev/null || break
        sleep 0.05
    done
    stop_program

    problem=""
    if ! cli export "$data" >"$exported" 2>"$work/export.err"; then
        problem="the data file does not open: $(head -c 300 "$work/export.err")"
    elif [[ "$(fingerprint <"$exported")" != "$expected" ]]; then
        problem="the notes differ from the old and the new content"
        [ -n "${QBX_KILL_SHOTS:-}" ] && cp "$exported" "$QBX_KILL_SHOTS/got-$k.txt"
    else
        got="$(counter "$data")"
        if [[ "$got" == "${value}x" ]]; then
            after_commit=$((after_commit + 1))
            value="${value}x"
        elif [[ "$got" == "$value" ]]; then
            before_commit=$((before_commit + 1))
        else
            problem="the first note holds '$got', neither '$value' nor '${value}x'"
        fi
    fi
    if ! cli export "$backup" 2>/dev/null | fingerprint | grep -qx "$expected"; then
        problem="${problem:+$problem; }the .bak does not open or lacks notes"
    fi
    left="$(cd "$folder" && ls -A | grep -vxF -e d.qbx -e d.bak || true)"
    if [[ -n "$left" ]]; then
        problem="${problem:+$problem; }left behind: $left"
        (cd "$folder" && rm -f -- $left)
    fi
    if [[ -n "$problem" ]]; then
        failures=$((failures + 1))
        echo "kill $k (SIG$sig $((delay_ns / 1000000)) ms after \"&Speichern\"): $problem" >&2
    fi
    ((k % 10 == 0)) && echo "$k kills, $failures failed checks"
done

echo "Kills: $kills (SIGKILL, SIGTERM, SIGINT in turn), spread over $((duration_ns * 115 / 100000000)) ms"
echo "Old content after the kill: $before_commit; new content: $after_commit"
echo "Damaged or unreadable files, unreadable .bak or leftovers: $failures"
[[ $failures -eq 0 ]]
