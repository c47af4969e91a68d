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
    import -window root "${QBX_SHOTS:-$work}/failed.png" 2>/dev/null || true
    exit 1
}
# Waits until a window whose name matches $1 exists and prints its id.
# Waits up to 30 s: the key derivation of a password takes seconds on a busy machine.
wait_window() {
    for _ in $(seq 1 300); do
        if id=$(xdotool search --name "$1" 2>/dev/null | head -1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# Types the password once its dialog is up and has the keyboard.
type_password() {
    local pw
    pw="$(wait_window 'Quillbox! - Kennwort')" || fail "no password dialog"
    for _ in $(seq 1 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$pw" ] && break
        sleep 0.1
    done
    sleep 1
    xdotool type --delay 30 "$password"
}
show_entry() {
    printf '%s\n' "$password" | "$bin/quillbox-cli" show --password-stdin "$1" "$2"
}

# Locks with Strg+L while a note has unsaved typing, tries a wrong password
# (message 112, the field selected), unlocks by typing at once, and opens the
# options of the lock and the clipboard; pictures of the unlock view and the
# options dialog for docs/screenshots/. Leaves the note as it found it.
walk_lock() {
    local win="$1" caption dlg
    caption="$(xdotool getwindowname "$win")"
    xdotool key ctrl+l
    sleep 1
    [ "$(xdotool getwindowname "$win")" = "$caption" ] || fail "locking changed the caption"
    if [ -n "${QBX_SCREENSHOT:-1}" ]; then
        import -frame -window "$win" "$root/docs/screenshots/unlock-view.png"
    fi
    # The password field has the focus at once.
    xdotool type --delay 30 'falsch'
    xdotool key Return
    wait_window '^Quillbox!$' >/dev/null || fail "no message for a wrong password"
    sleep 0.5
    xdotool key Return
    sleep 0.5
    # The wrong text is selected: typing replaces it.
    xdotool type --delay 30 "$password"
    xdotool key Return
    sleep 2
    # Unlocked, the text box has the focus again, at the end of the typing.
    xdotool type --delay 30 'xy'
    xdotool key BackSpace BackSpace
    sleep 0.3
    xdotool key alt+e
    sleep 0.4
    xdotool key o
    sleep 0.4
    xdotool key s
    dlg="$(wait_window '^Quillbox! - Optionen$')" || fail "no options dialog"
    sleep 0.5
    if [ -n "${QBX_SCREENSHOT:-1}" ]; then
        import -frame -window "$dlg" "$root/docs/screenshots/options.png"
    fi
    xdotool key Escape
    sleep 0.5
    [ "$(xdotool getwindowname "$win")" = "$caption" ] || fail "caption after unlocking"
}

# ---- walk_filter: the quick filter by keyboard and by mouse.
# Strg+F, a word typed (only the notes holding it stay in the list), Down to
# the first hit, Tab into its text, typed at once; Strg+F and Esc show every
# note again. Then a click into the field and another word, a click on the
# hit (the list keeps the focus), Enter into its text, typed at once. Both texts are checked after the save at the end.
walk_filter() {
    local win="$1"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool key ctrl+f
    sleep 1
    xdotool type --delay 40 'termin'
    sleep 1
    if [ -n "${QBX_SCREENSHOT:-1}" ]; then
        mkdir -p "$root/docs/screenshots"
        import -frame -window "$win" "$root/docs/screenshots/filter.png"
    fi
    # "Öffnungszeiten Bürgeramt" and "Zahnarzt" hold it; Ö sorts with O.
    xdotool key Down
    sleep 1
    xdotool key Tab
    sleep 0.5
    xdotool key ctrl+End
    xdotool type --delay 30 ' (Filter)'
    xdotool key ctrl+f
    sleep 1
    xdotool key Escape
    sleep 1
    caption="$(xdotool getwindowname "$win")"
    [ "$caption" = "Quillbox! - $data *" ] || fail "caption after typing through the filter: '$caption'"

    # By mouse: the field sits at the top of the list pane (xdotool's Y is
    # some pixels below the menu bar under openbox).
    xdotool mousemove $((X + 60)) $((Y + 15)) click 1
    sleep 1
    xdotool type --delay 40 'juli'
    sleep 1
    # The one hit ("Geburtstage") is the first line, right under the field.
    xdotool mousemove $((X + 60)) $((Y + 37)) click 1
    sleep 1
    xdotool key Return
    sleep 0.3
    xdotool key ctrl+End
    xdotool type --delay 30 ', Tante: 1. Mai'
    xdotool key ctrl+f Escape
    sleep 1
}
check_filter() {
    [ "$(show_entry "$data" 'Öffnungszeiten Bürgeramt' | tail -1)" = 'Gebühr für den neuen Personalausweis: 37 €. (Filter)' ] ||
        fail "text typed after the filter's keyboard path not saved"
    [ "$(show_entry "$data" Geburtstage | tail -1)" = 'Jonas: 2. Februar, Tante: 1. Mai' ] ||
        fail "text typed after the filter's mouse path not saved"
}

# ---- walk_password: the password change, with the current password first,
# the strength bar and the weak-password question; cancelled at the end.
walk_password() {
    local win="$1"
    xdotool key alt+e
    sleep 0.5
    xdotool key v
    local dlg
    dlg="$(wait_window 'Quillbox! - Kennwort')" || fail "no password dialog for the change"
    sleep 0.5
    # The current password first, then the new one twice.
    xdotool type --delay 30 "$password"
    xdotool key Tab
    xdotool type --delay 30 'sommer'
    xdotool key Tab
    xdotool type --delay 30 'sommer'
    sleep 0.5
    if [ -n "${QBX_SCREENSHOT:-1}" ]; then
        mkdir -p "$root/docs/images"
        import -frame -window "$dlg" "$root/docs/images/kennwort-aendern.png"
    fi
    # "sommer" is very weak: OK asks, Nein (the default) goes back.
    xdotool key Return
    wait_window '^Quillbox!$' >/dev/null || fail "no question about the weak password"
    sleep 0.5
    if [ -n "${QBX_SCREENSHOT:-1}" ]; then
        import -window root "$root/docs/images/kennwort-schwach.png"
    fi
    xdotool key Return
    sleep 0.5
    xdotool key Escape
    sleep 0.5
    caption="$(xdotool getwindowname "$win")"
    [ "$caption" = "Quillbox! - $data *" ] || fail "caption after the cancelled change: '$caption'"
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
type_password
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

walk_filter "$win"
walk_password "$win"

# Back to the first note ("arbeit"): a click on the empty part of the list,
# Home there (the keys walk the list), Enter goes into the text box. Type at
# its end.
xdotool mousemove $((X + 60)) $((Y + HEIGHT - 40)) click 1
sleep 0.3
xdotool key Home
sleep 0.3
xdotool key Return
sleep 0.3
xdotool key ctrl+End
xdotool type --delay 30 ' und abgeben'
sleep 0.5
caption="$(xdotool getwindowname "$win")"
[ "$caption" = "Quillbox! - $data *" ] || fail "caption after typing: '$caption'"

walk_lock "$win"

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
check_filter
echo "main window tried: opened, typed, filtered, quit with Ja, saved with .bak"

# ---------------------------------------------------------------- walk_everyday
# Everyday paths that must never lose a note or type into the wrong one: the
# list walked by keys, typing right after a new note, Enter in the search
# window, a click on the empty part of the list, and SIGTERM with unsaved
# changes. Each command is followed by typing at once.
start_program() {
    "$bin/quillbox" "$data" >>"$work/quillbox.log" 2>&1 &
    quillbox=$!
    pids+=("$quillbox")
    type_password
    xdotool key Return
    win="$(wait_window "Quillbox! - $data")" || fail "no main window for $data"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$win")"
}
no_error_window() {
    if xdotool search --name 'Fehler' >/dev/null 2>&1; then
        import -window root "$work/error.png" || true
        fail "an error was shown: $1"
    fi
}
walk_everyday() {
    start_program
    # The list by keyboard: a click on the empty part of the list, Home, two
    # Downs walk to the third note ("Bank"); Enter goes to its text.
    xdotool mousemove $((X + 60)) $((Y + HEIGHT - 40)) click 1
    sleep 0.3
    xdotool key Home Down Down Return ctrl+End
    xdotool type --delay 30 ' (Konto)'
    sleep 0.3
    no_error_window "walking the list"

    # A new note from the list's pop-up (right click, "Neuer Eintrag"), its
    # subject confirmed with Enter, its text typed at once.
    xdotool mousemove $((X + 60)) $((Y + HEIGHT - 40)) click 3
    sleep 0.5
    xdotool key n
    wait_window '^Quillbox!$' >/dev/null || fail "no input box for the new note"
    sleep 0.5
    xdotool type --delay 30 'Neu'
    xdotool key Return
    xdotool type --delay 30 'hallo'
    sleep 0.3
    no_error_window "typing after a new note"

    # Extras > Suchen by keyboard; Enter searches, the second Enter as well
    # (here: all searched, the message closed with a third Enter). No Enter
    # may reach the note.
    xdotool key alt+e s
    find="$(wait_window '^Suchen$')" || fail "no search window"
    sleep 0.5
    xdotool type --delay 30 'Sparkasse'
    xdotool key Return
    sleep 0.5
    if [ -n "${QBX_SCREENSHOT:-1}" ]; then
        import -window root "$work/search.png"
        cp "$work/search.png" "${QBX_SHOTS:-$work}/search-hit.png" 2>/dev/null || true
    fi
    xdotool key Return
    wait_window '^Quillbox!$' >/dev/null || fail "no end-of-search message"
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool key alt+a
    sleep 0.5

    # A click on the empty part of the list leaves the note selected: Home,
    # three Downs ("Geburtstage"), a click below the last line, a click into
    # the text, typing, then Shift+Tab back to the list and Down to the next
    # note. The typing must be in "Geburtstage", with no error.
    xdotool mousemove $((X + 60)) $((Y + HEIGHT - 40)) click 1
    sleep 0.3
    xdotool key Home Down Down Down
    sleep 0.3
    xdotool mousemove $((X + 60)) $((Y + HEIGHT - 40)) click 1
    sleep 0.3
    xdotool mousemove $((X + WIDTH - 120)) $((Y + HEIGHT / 2)) click 1
    sleep 0.3
    xdotool key ctrl+End
    xdotool type --delay 30 ' und Tante Erna'
    xdotool key shift+Tab Down
    sleep 0.5
    no_error_window "typing after a click on the empty list"
    caption="$(xdotool getwindowname "$win")"
    [ "$caption" = "Quillbox! - $data *" ] || fail "caption before SIGTERM: '$caption'"
    if [ -n "${QBX_SCREENSHOT:-1}" ]; then
        import -window root "${QBX_SHOTS:-$work}/everyday-before-sigterm.png" || true
    fi

    # SIGTERM ends the program like a session end: saved, with ".bak".
    cp "$data" "$work/before-sigterm.qbx"
    kill -TERM "$quillbox"
    for _ in $(seq 1 100); do
        kill -0 "$quillbox" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$quillbox" 2>/dev/null && fail "SIGTERM did not end the program"
    wait "$quillbox" || fail "the program did not end normally on SIGTERM"

    [ "$(show_entry "$data" Bank)" = "$(printf 'Girokonto bei der Sparkasse\nIBAN DE12 3456 7890 1234 5678 90 (Konto)')" ] ||
        fail "Bank after the walk: '$(show_entry "$data" Bank | od -c | head -5)'"
    [ "$(show_entry "$data" Neu)" = "hallo" ] || fail "new note: '$(show_entry "$data" Neu)'"
    [ "$(show_entry "$data" Geburtstage)" = "$(printf 'Oma: 14. Juli\nJonas: 2. Februar, Tante: 1. Mai und Tante Erna')" ] ||
        fail "Geburtstage after the walk: '$(show_entry "$data" Geburtstage)'"
    cmp -s "$work/before-sigterm.qbx" "$work/Dokumente/notizen.bak" || fail ".bak is not the file before SIGTERM"
    echo "everyday paths tried: list keys, new note, Enter in search, empty list click, SIGTERM"
}
walk_everyday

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

    # Typed by keyboard alone into the note still selected after the reload
    # ("arbeit", the first; the list has the focus, Enter goes into its
    # text); then the other machine changes the same note.
    xdotool key Return
    sleep 0.3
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
