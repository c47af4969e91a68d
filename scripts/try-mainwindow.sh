#!/usr/bin/env bash
# Tries the program as a new user would, on a virtual X display with a window
# manager: opens a data file with its password, types into a note, sees " *"
# in the caption, quits with "&Beenden", answers "&Ja", and checks that the
# text was saved with the previous file kept as ".bak". Takes a picture of the
# main window with a few notes for docs/screenshots/main-window.png.
# walk_merge: another machine changes the open data file through a synced
# folder; the window reloads it, then merges it with typed changes on saving.
# Uses the build in build/ (or $QBX_BUILD_DIR); needs xvfb, xdotool, openbox
# and imagemagick (scripts/install-deps.sh). Settings and files stay in a
# temporary folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"

if [ -z "${QBX_IN_XVFB:-}" ]; then
    cmake --build "$build" --target quillbox quillbox-cli
    QBX_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

bin="$build/bin"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillbox-XXXXXX")"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/Dokumente"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=xcb
password='Geheim-1'
data="$work/Dokumente/notizen.qbx"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# Waits until a window whose name matches $1 exists and prints its id.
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
show_entry() {
    printf '%s\n' "$password" | "$bin/quillbox-cli" show --password-stdin "$1" "$2"
}

printf '[Bank]\r\nGirokonto bei der Sparkasse\r\nIBAN DE12 3456 7890 1234 5678 90\r\n\r\n[Ärger mit dem Vermieter]\r\nBrief vom 3. März: Nebenkostenabrechnung prüfen.\r\n\r\n[Zahnarzt]\r\nKontrolltermin am Dienstag, 9:30 Uhr.\r\n\r\n[arbeit]\r\nBericht schreiben\r\n\r\n[Öffnungszeiten Bürgeramt]\r\nMo bis Fr 8 bis 12 Uhr, Do auch 14 bis 18 Uhr.\r\nTermin online buchen, Ausweis mitbringen.\r\nGebühr für den neuen Personalausweis: 37 €.\r\n\r\n[Geburtstage]\r\nOma: 14. Juli\r\nJonas: 2. Februar' \
    >"$work/notizen.txt"
printf '%s\n' "$password" | "$bin/quillbox-cli" import --password-stdin "$work/notizen.txt" "$data"

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"$bin/quillbox" "$data" >"$work/quillbox.log" 2>&1 &
quillbox=$!
pids+=("$quillbox")

# The password dialog has the focus when it comes up.
wait_window 'Quillbox' >/dev/null || fail "no password dialog"
sleep 1
xdotool type --delay 30 "$password"
xdotool key Return
win="$(wait_window "Quillbox! - $data")" || fail "no main window for $data"
sleep 1
caption="$(xdotool getwindowname "$win")"
[ "$caption" = "Quillbox! - $data" ] || fail "caption after opening: '$caption'"

# The picture: the fifth line chosen with the keyboard, its text on the right.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 60)) $((Y + 60)) click 1
sleep 0.3
xdotool key Down Down Down Down
sleep 0.5
if [ -n "${QBX_SCREENSHOT:-1}" ]; then
    mkdir -p "$root/docs/screenshots"
    import -frame -window "$win" "$root/docs/screenshots/main-window.png"
fi

# Back to the first note ("arbeit"): a click on the empty part of the list,
# Home there; choosing a line puts the focus into the text box. Type at its end.
xdotool mousemove $((X + 60)) $((Y + HEIGHT - 40)) click 1
sleep 0.3
xdotool key Home
sleep 0.3
xdotool key ctrl+End
xdotool type --delay 30 ' und abgeben'
sleep 0.5
caption="$(xdotool getwindowname "$win")"
[ "$caption" = "Quillbox! - $data *" ] || fail "caption after typing: '$caption'"

# "&Beenden" from the "&Datei" menu, then "&Ja" in the question.
xdotool key alt+d
sleep 0.5
xdotool key b
wait_window '^Quillbox!$' >/dev/null || fail "no question before closing"
sleep 0.5
xdotool key alt+j
for _ in $(seq 1 100); do
    kill -0 "$quillbox" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$quillbox" 2>/dev/null && fail "the program did not end"

[ "$(show_entry "$data" arbeit)" = "Bericht schreiben und abgeben" ] || fail "text not saved"
[ -f "$work/Dokumente/notizen.bak" ] || fail "no .bak beside the data file"
[ "$(show_entry "$work/Dokumente/notizen.bak" arbeit)" = "Bericht schreiben" ] || fail ".bak is not the old file"
echo "main window tried: opened, typed, quit with Ja, saved with .bak"

# ---------------------------------------------------------------- walk_merge
# The data file changes on "another machine" (a copy changed there and put in
# place by a rename, as a sync tool does) while the program has it open:
# first with nothing changed in the window (quiet reload, a line at the
# bottom), then with typed changes: "&Speichern" asks, Enter takes the
# default "&Zusammenführen", the conflict is listed, both texts are saved.
walk_merge() {
    local shots="${QBX_SHOTS:-$work}"
    local other="$work/anderer"
    mkdir -p "$other" "$shots"
    other_machine() { # subject, new text
        cp "$data" "$other/notizen.qbx"
        printf '%s\n%s' "$password" "$2" |
            "$bin/quillbox-cli" edit --password-stdin "$other/notizen.qbx" "$1"
        cp "$other/notizen.qbx" "$work/Dokumente/.notizen.qbx.sync-tmp"
        mv "$work/Dokumente/.notizen.qbx.sync-tmp" "$data"
    }
    "$bin/quillbox" "$data" >"$work/quillbox-merge.log" 2>&1 &
    quillbox=$!
    pids+=("$quillbox")
    wait_window 'Quillbox' >/dev/null || fail "merge: no password dialog"
    sleep 1
    xdotool type --delay 30 "$password"
    xdotool key Return
    win="$(wait_window "Quillbox! - $data")" || fail "merge: no main window"
    sleep 1

    other_machine Zahnarzt 'Termin verschoben auf Donnerstag, 10 Uhr.'
    sleep 2
    import -window root "$shots/merge-reloaded.png"
    [ "$(xdotool getwindowname "$win")" = "Quillbox! - $data" ] || fail "merge: reload marked changes"

    # Typed at once, by keyboard alone, into the note still selected after
    # the reload ("arbeit", the first); then the other machine changes the
    # same note.
    xdotool key ctrl+End
    xdotool type --delay 30 ' bis Freitag'
    other_machine arbeit 'Bericht schreiben (Kollegin hilft)'
    sleep 2
    import -window root "$shots/merge-note.png"

    # "&Speichern" by keyboard: the question, "&Zusammenführen" the default.
    xdotool key alt+d
    sleep 0.5
    xdotool key s
    question="$(wait_window '^Quillbox!$')" || fail "merge: no question on saving"
    sleep 0.5
    import -window root "$shots/merge-question.png"
    xdotool key Return
    sleep 1
    # The conflict is listed; Enter closes the message.
    wait_window '^Quillbox!$' >/dev/null || fail "merge: no list of conflicts"
    import -window root "$shots/merge-conflicts.png"
    xdotool key Return
    sleep 1
    caption="$(xdotool getwindowname "$win")"
    [ "$caption" = "Quillbox! - $data" ] || fail "merge: caption after merging: '$caption'"

    # The other machine changes the password: the password dialog asks for
    # it, with a line that says why; then the file is reloaded.
    cp "$data" "$other/notizen.qbx"
    printf '%s\n%s\n' "$password" 'Neu-2' |
        "$bin/quillbox-cli" passwd --password-stdin "$other/notizen.qbx"
    cp "$other/notizen.qbx" "$work/Dokumente/.notizen.qbx.sync-tmp"
    mv "$work/Dokumente/.notizen.qbx.sync-tmp" "$data"
    wait_window 'Kennwort' >/dev/null || fail "merge: no password dialog for the new password"
    sleep 1
    import -window root "$shots/merge-password.png"
    password='Neu-2'
    xdotool type --delay 30 "$password"
    xdotool key Return
    sleep 2

    # Typing goes on at once, and is saved with "&Beenden" and "&Ja".
    xdotool key ctrl+End
    xdotool type --delay 30 '!'
    xdotool key alt+d
    sleep 0.5
    xdotool key b
    wait_window '^Quillbox!$' >/dev/null || fail "merge: no question before closing"
    sleep 0.5
    xdotool key alt+j
    for _ in $(seq 1 100); do
        kill -0 "$quillbox" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$quillbox" 2>/dev/null && fail "merge: the program did not end"

    local day
    day="$(date +%F)"
    [ "$(show_entry "$data" arbeit)" = "Bericht schreiben und abgeben bis Freitag!" ] ||
        fail "merge: own text lost: '$(show_entry "$data" arbeit)'"
    [ "$(show_entry "$data" "arbeit (Konflikt $day)")" = "Bericht schreiben (Kollegin hilft)" ] ||
        fail "merge: other machine's text lost"
    [ "$(show_entry "$data" Zahnarzt)" = "Termin verschoben auf Donnerstag, 10 Uhr." ] ||
        fail "merge: reloaded text lost"
    [ ! -e "$work/Dokumente/.notizen.qbx.lock" ] || fail "merge: lock file left behind"
    echo "merge tried: reloaded quietly, merged on saving with a conflict entry, lock file gone"
}
walk_merge
