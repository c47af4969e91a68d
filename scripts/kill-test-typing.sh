#!/usr/bin/env bash
# Kill test of the recovery file: a user types into a note of a real quillbox
# process on a virtual X display, and the program is killed with SIGKILL at a
# random moment after the typing. The next start must offer what was typed,
# and nothing typed a while before the kill may be lost.
#
#   scripts/kill-test-typing.sh [-n ROUNDS] [-s SEED] [-b BUILD_DIR] [-d FOLDER]
#
# ROUNDS defaults to 50. Each round starts the program on a data file of a few
# notes, types the password, answers the restore question with Enter ("Ja")
# when a recovery file lies there (and checks that the question comes exactly
# then), goes into the first note's text (Strg+F, Enter, Enter, Strg+End),
# types a marker word of its own ("MarkeR<round>x" quickly, three more
# letters slowly), waits a random time of 0 to 4.5 s and kills the program.
# After each kill the recovery file is read with quillbox-cli to see which
# markers it holds. A final round restarts, restores, saves with "&Datei" /
# "&Speichern" and reads the data file: every marker typed at least 2 s before
# its kill must be in the first note.
#
# After every kill and at the end the whole temporary tree (HOME, XDG_*
# folders, TMPDIR, the data folder, the recovery files while they exist) is
# searched for every marker, in UTF-8 and UTF-16, and at the end also the
# program's output and what the run left in /tmp and /dev/shm: the data file
# and the recovery files are sealed, so no marker may stand anywhere in the
# clear. No recovery file may lie outside $XDG_STATE_HOME/quillbox/ (which
# must be private), the save must remove it, and the data folder may hold
# nothing but the data file, its ".bak" and its lock file.
#
# Every step of the keyboard path is checked as it happens; one that does not
# take effect stops the test with a message, and with a picture of the screen
# in $QBX_KILL_SHOTS when that names a folder. Needs xvfb, xdotool, openbox and,
# for the pictures, imagemagick (scripts/install-deps.sh). The random moments
# come from SEED (printed), so a run can be repeated. Exit status 0 when no
# marker typed at least 2 s before its kill was lost, no clear text was found
# and every other check held.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=50
seed=""
build="${QBX_BUILD_DIR:-$root/build}"
parent="${TMPDIR:-/tmp}"
while getopts "n:s:b:d:" opt; do
    case "$opt" in
    n) rounds="$OPTARG" ;;
    s) seed="$OPTARG" ;;
    b) build="$OPTARG" ;;
    d) parent="$OPTARG" ;;
    *) echo "usage: $0 [-n ROUNDS] [-s SEED] [-b BUILD_DIR] [-d FOLDER]" >&2; exit 2 ;;
    esac
done
[[ -n "$seed" ]] || seed=$(((RANDOM << 15) | RANDOM))
if [ -z "${QBX_IN_XVFB:-}" ]; then
    for t in quillbox quillbox-cli; do
        [[ -x "$build/bin/$t" ]] || { echo "$t not found in $build/bin (build first)" >&2; exit 2; }
    done
    QBX_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" -n "$rounds" -s "$seed" \
        -b "$build" -d "$parent"
fi
bin="$build/bin"
RANDOM=$seed

work="$(mktemp -d "$parent/qbx-killtype-XXXXXX")"
# What the user's programs see (searched for clear text) and what only this
# script writes (the notes it imports, the program's output).
tree="$work/tree"
own="$work/own"
folder="$tree/Dokumente"
data="$folder/d.qbx"
state="$tree/state"
recovery_dir="$state/quillbox"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$tree/home" "$tree/config" "$tree/cache" "$tree/share" "$tree/runtime" "$tree/tmp" \
    "$state" "$folder" "$own"
chmod 700 "$tree/runtime"
export HOME="$tree/home" XDG_CONFIG_HOME="$tree/config" XDG_CACHE_HOME="$tree/cache" \
    XDG_DATA_HOME="$tree/share" XDG_STATE_HOME="$state" XDG_RUNTIME_DIR="$tree/runtime" \
    TMPDIR="$tree/tmp"
export QT_QPA_PLATFORM=xcb
pw="Tipp-Test-Kennwort"
first="Aaa Notizen"
touch "$own/started"

now_ns() { date +%s%N; }
ms() { echo $((($1) / 1000000)); }
cli() { printf '%s\n' "$pw" | "$bin/quillbox-cli" "$1" --password-stdin "${@:2}"; }
shot() { [ -z "${QBX_KILL_SHOTS:-}" ] || import -window root "$QBX_KILL_SHOTS/$1.png" 2>/dev/null || true; }
step_failed() {
    echo "$round: $1" >&2
    shot "failed-$2"
    exit 1
}
# Waits until the window that has the keyboard is named $1 (for at most $2
# tenths of a second) and prints its id: keys sent before would go to whatever
# window had it.
wait_active() {
    local id
    for _ in $(seq 1 $((${2:-300} * 2))); do
        id="$(xdotool getactivewindow 2>/dev/null)" &&
            [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}
active_name() { xdotool getwindowname "$(xdotool getactivewindow 2>/dev/null)" 2>/dev/null || true; }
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
# The sealed state (not its base) lying in the recovery folder.
recovery_file() {
    local f
    for f in "$recovery_dir"/*.qbx; do
        [[ -f "$f" && "$f" != *.base.qbx ]] && { echo "$f"; return 0; }
    done
    return 1
}
# Inode and modification time of the recovery file: every write replaces it.
recovery_stamp() {
    local f
    f="$(recovery_file)" && stat -c '%i %.9Y' "$f" 2>/dev/null || echo none
}

echo "Seed $seed; work folder $work"
printf '%s\r\n' "[$first]" "Was heute zu tun ist:" "" \
    "[Bank]" "Konto bei der Sparkasse, Termin am Montag." "" \
    "[Einkauf]" "Brot, Milch, Äpfel" "" \
    "[Zahnarzt]" "Dienstag 9 Uhr" >"$own/notes.txt"
cli import "$own/notes.txt" "$data" >/dev/null
others="$(cli export "$data" | tr -d '\r' | awk -v s="[$first]" '$0 == s { skip = 1; next } /^\[/ { skip = 0 } !skip' | sha256sum)"

openbox >/dev/null 2>&1 &
pids+=($!)
disown
sleep 1

# Starts the program, types the password and answers the restore question when
# a recovery file lies there; sets win to the main window's id and question to
# what happened: "asked", "not asked", "missing" (a recovery file lay there
# and nobody asked), "unexpected" (asked with none there), "failed" (the
# restore was refused).
start_program() {
    local expected name
    expected=""
    recovery_file >/dev/null && expected=1
    "$bin/quillbox" "$data" >>"$own/quillbox.log" 2>&1 &
    quillbox=$!
    pids+=("$quillbox")
    wait_active "Quillbox! - Kennwort" >/dev/null || step_failed "no password dialog" "password-$k"
    xdotool type --delay 20 "$pw"
    xdotool key Return
    if [[ -n "$expected" ]]; then
        if wait_active "Quillbox!" 150 >/dev/null; then
            question=asked
        else
            question=missing
            shot "question-missing-$k"
        fi
    else
        wait_active "Quillbox! - $data" >/dev/null || step_failed "the data file did not open" "open-$k"
        # The question comes a moment after the window.
        question="not asked"
        for _ in $(seq 1 10); do
            sleep 0.1
            [ "$(active_name)" = "Quillbox!" ] && { question=unexpected; shot "question-unexpected-$k"; break; }
        done
    fi
    if [[ "$question" == asked || "$question" == unexpected ]]; then
        [[ -e "${QBX_KILL_SHOTS:-/nonexistent}/question.png" ]] || shot question
        xdotool key Return
        # Restored data count as unsaved.
        if ! win="$(wait_active "Quillbox! - $data *" 100)"; then
            name="$(active_name)"
            if [ "$name" = "Quillbox!" ]; then
                # A second message: the restore was refused.
                question=failed
                shot "restore-failed-$k"
                xdotool key Return
                win="$(wait_active "Quillbox! - $data")" || step_failed "no main window after the refused restore" "after-failed-$k"
            else
                step_failed "after \"Ja\" the window with the keyboard is '$name', not the caption with \" *\"" "restored-$k"
            fi
        fi
    else
        win="$(wait_active "Quillbox! - $data")" || step_failed "no main window" "main-$k"
    fi
}
# Keys that move the list's selection keep the focus in the list, so the way
# into a text is Enter: Strg+F and Enter in the (empty) filter field select
# the first line and put the focus into the list; Enter there goes into that
# note's text.
into_first_note() {
    xdotool key ctrl+f
    xdotool key Return
    xdotool key Return
    xdotool key ctrl+End
}
stop_program() {
    kill -9 "$quillbox" 2>/dev/null || true
    wait "$quillbox" 2>/dev/null || true
}
# A marker as this script prints it: a "+" before the letters typed slowly,
# so that its own output, wherever it goes, never holds a marker whole.
shown() { echo "${1:0:${#1}-3}+${1:${#1}-3}"; }
letters=(a b c d e f g h j k m n p q r s t u v w y z)
# Files in the data folder besides the data file, its ".bak" and its lock.
strays() {
    local f
    for f in "$folder"/* "$folder"/.*; do
        [[ -e "$f" || -L "$f" ]] || continue
        case "${f##*/}" in . | .. | d.qbx | d.bak) ;; *) echo "${f##*/}" ;; esac
    done
}

# Clear text in UTF-8 and in UTF-16 (little and big endian). The tree and the
# program's output are the program's alone: any "MarkeR" there is a marker,
# whole or in part.
utf16() { printf '%s' "$1" | sed 's/./&\\x00/g'; printf '|'; printf '%s' "$1" | sed 's/./\\x00&/g'; }
any="MarkeR|$(utf16 MarkeR)"
round_hits=0
markers=()
typed_ns=()   # last key of the marker until the kill
written_ms=() # last key until the recovery file was last replaced before the kill, or -
kept=()       # the marker in the recovery file after the kill: 1 or 0
questions=(0 0 0 0 0) # asked, not asked, missing, unexpected, failed
problems=0
declare -A question_index=([asked]=0 ["not asked"]=1 [missing]=2 [unexpected]=3 [failed]=4)
note_question() {
    questions[${question_index[$question]}]=$((questions[${question_index[$question]}] + 1))
    case "$question" in
    missing) echo "$round: a recovery file lay there, and no restore question came" >&2 ;;
    unexpected) echo "$round: a restore question came with no recovery file there" >&2 ;;
    failed) echo "$round: the restore was refused (a second message after \"Ja\")" >&2 ;;
    esac
    [[ "$question" == asked || "$question" == "not asked" ]] || problems=$((problems + 1))
}

for ((k = 1; k <= rounds; k++)); do
    round="round $k"
    start_program
    note_question
    into_first_note
    marker="MarkeR${k}x"
    tail=""
    for _ in 1 2 3; do tail+="${letters[$((RANDOM % ${#letters[@]}))]}"; done
    markers+=("$marker$tail")
    before="$(recovery_stamp)"
    xdotool type --delay 40 " $marker"
    for ((i = 0; i < ${#tail}; i++)); do
        sleep "0.$((200 + RANDOM % 500))"
        xdotool type "${tail:i:1}"
    done
    typed=$(now_ns)
    wait_ms=$((RANDOM % 4501))
    deadline=$((typed + wait_ms * 1000000))
    # One picture of the typing into restored text (taken within the wait).
    [[ "$question" != asked || -e "${QBX_KILL_SHOTS:-/nonexistent}/typed.png" ]] || shot typed
    if ((k == 1)); then
        wait_caption "Quillbox! - $data *" 100 ||
            step_failed "the typed marker did not mark the window changed (no \" *\" in the caption)" "typed-$k"
    fi
    written="-"
    last="$before"
    while (($(now_ns) < deadline)); do
        stamp="$(recovery_stamp)"
        [[ "$stamp" != "$last" ]] && { written=$(ms "$(now_ns) - typed"); last="$stamp"; }
        sleep 0.01
    done
    kill -9 "$quillbox"
    killed=$(now_ns)
    stop_program
    typed_ns+=($((killed - typed)))
    written_ms+=("$written")

    found=0
    if f="$(recovery_file)" && cli show "$f" "$first" 2>"$own/show.err" | grep -qF -- "$marker$tail"; then
        found=1
    fi
    kept+=("$found")
    echo "$round: '$(shown "$marker$tail")', killed $(ms "killed - typed") ms after the last key;" \
        "recovery file written ${written} ms after it; marker in it: $found; question: $question"
    # The recovery files exist only until the final save: each round looks at
    # them (and at the rest of the tree) right after its kill.
    for h in $(grep -rlaP -e "$any" "$tree" 2>/dev/null || true); do
        round_hits=$((round_hits + 1))
        echo "$round: clear text of a marker in $h" >&2
    done
    left="$(strays)"
    if [[ -n "$left" ]]; then
        problems=$((problems + 1))
        echo "$round: left in the data folder: $left" >&2
        while IFS= read -r f; do rm -rf -- "${folder:?}/$f"; done <<<"$left"
    fi
done

# The final round: restore, save, and read the data file.
round="final round"
k=final
start_program
note_question
[[ "$question" == asked ]] || echo "$round: the restore question did not come; the markers of the last rounds are lost" >&2
shown="$(visible_windows)"
xdotool key alt+d
wait_windows $((shown + 1)) || step_failed "alt+d did not open the menu \"&Datei\"" "menu"
xdotool key s
wait_windows "$shown" || step_failed "s did not choose \"&Speichern\"" "save"
wait_caption "Quillbox! - $data" 600 || step_failed "the caption kept \" *\" after the save" "saved"
# A save removes the recovery file.
sleep 0.5
if recovery_file >/dev/null; then
    problems=$((problems + 1))
    echo "$round: the recovery file is still there after the save" >&2
fi
stop_program
text="$(cli show "$data" "$first")"
all="$(cli export "$data")"
if [[ "$(printf '%s\n' "$all" | tr -d '\r' | awk -v s="[$first]" '$0 == s { skip = 1; next } /^\[/ { skip = 0 } !skip' | sha256sum)" != "$others" ]]; then
    problems=$((problems + 1))
    echo "the other notes changed" >&2
fi

late=0 late_back=0 late_lost=0 early=0 early_back=0 elsewhere=0 partial=0
kept_late=0
for ((i = 0; i < rounds; i++)); do
    m="${markers[$i]}"
    back=0
    grep -qF -- "$m" <<<"$text" && back=1
    if ((back == 0)); then
        grep -qF -- "$m" <<<"$all" && { elsewhere=$((elsewhere + 1)); echo "round $((i + 1)): '$(shown "$m")' is in another note" >&2; }
        grep -qF -- "MarkeR$((i + 1))x" <<<"$text" && {
            partial=$((partial + 1))
            echo "round $((i + 1)): only part of '$(shown "$m")' came back: $(grep -oE "MarkeR$((i + 1))x[a-z]*" <<<"$text" | head -1)" >&2
        }
    fi
    if ((typed_ns[i] >= 2000000000)); then
        late=$((late + 1))
        ((kept[i])) && kept_late=$((kept_late + 1))
        if ((back)); then
            late_back=$((late_back + 1))
        else
            late_lost=$((late_lost + 1))
            echo "round $((i + 1)): '$(shown "$m")' typed $(ms "${typed_ns[i]}") ms before the kill is lost" \
                "(recovery file last written ${written_ms[i]} ms after the last key; marker in it after the kill: ${kept[i]})" >&2
        fi
    else
        early=$((early + 1))
        ((back)) && early_back=$((early_back + 1))
    fi
done

# Outside the tree only a whole marker counts, and this script's own output
# (printed with "+") is left out.
whole=""
for m in "${markers[@]}"; do whole+="${whole:+|}$m|$(utf16 "$m")"; done
hits="$(grep -rlaP -e "$any" "$tree" 2>/dev/null || true)"
hits_output="$(grep -laP -e "$any" "$own/quillbox.log" 2>/dev/null || true)"
# What the run left outside its tree: files in /tmp and /dev/shm changed since
# it started.
hits_outside="$(find /tmp /dev/shm -xdev \( -path "$work" -o -path '*/bash_jobs*' \) -prune -o \
    -type f -newer "$own/started" -size -100M -print0 2>/dev/null |
    xargs -0 -r grep -laP -e "$whole" 2>/dev/null || true)"
clear_hits=$round_hits
for h in $hits $hits_output $hits_outside; do
    clear_hits=$((clear_hits + 1))
    echo "clear text of a marker in $h" >&2
done
# Recovery files outside their folder, and how the folder keeps them.
misplaced="$(find "$tree" \( -path "$recovery_dir" -prune \) -o -type f \
    \( -name '*.owner' -o -name '*.base.qbx' -o -name '*.qbx' \) ! -path "$data" -print)"
for f in $misplaced; do
    problems=$((problems + 1))
    echo "a sealed file outside the recovery folder: $f" >&2
done
left="$(strays)"
[[ -z "$left" ]] || { problems=$((problems + 1)); echo "left in the data folder: $left" >&2; }
if [[ -d "$recovery_dir" ]]; then
    open_modes="$(find "$recovery_dir" \( -type d ! -perm 700 \) -o \( -type f -perm /077 \) -print)"
    for f in $open_modes; do
        problems=$((problems + 1))
        echo "readable by others: $f" >&2
    done
fi

echo "Rounds: $rounds (seed $seed), SIGKILL 0 to 4.5 s after the last key"
echo "Restore questions: ${questions[0]} asked with a recovery file there, ${questions[1]} starts without one; missing ${questions[2]}, unexpected ${questions[3]}, restore refused ${questions[4]}"
echo "Markers typed >= 2 s before the kill: $late; back: $late_back; lost: $late_lost (in the recovery file right after the kill: $kept_late)"
echo "Markers typed < 2 s before the kill: $early; back: $early_back; not back: $((early - early_back)) (allowed)"
echo "All markers back: $((early_back + late_back)) of $rounds; in another note: $elsewhere; cut short: $partial"
echo "Clear-text hits: $clear_hits (tree after the rounds' kills $round_hits, after the end $(wc -w <<<"$hits"), program output $(wc -w <<<"$hits_output"), /tmp and /dev/shm $(wc -w <<<"$hits_outside"))"
echo "Other failed checks: $problems"
[[ $late_lost -eq 0 && $clear_hits -eq 0 && $problems -eq 0 ]]
