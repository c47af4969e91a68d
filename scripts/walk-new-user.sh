#!/usr/bin/env bash
# Walks the program as a new user does on a first start, once by keyboard
# alone and once with the mouse where a mouse user would click: no data file
# yet -> "Neue Datei anlegen" -> a file name -> the password twice -> the
# first entry renamed (F2) and its text typed -> a new entry (Strg+N) and its
# text -> the quick filter (Strg+F) -> the search (F3) and "Weitersuchen" ->
# lock (Strg+L) and unlock -> save (Strg+S) -> quit (Strg+Q) -> a second start
# with the password. Every command is followed by typing at once (xdotool's
# 50 ms between keys, no waiting for a window), so a keystroke that a window
# loses while it comes up, or one that lands in the wrong field, shows in the
# data file, which quillbox-cli reads back at the end. Exits non-zero when it
# does not hold exactly what was typed. (xdotool types a capital umlaut as
# its small letter, to any program, so the texts hold small umlauts only.)
#
# Runs on its own virtual X display with openbox; settings, state and files
# stay in a temporary folder. Options (environment):
#   QBX_BUILD_DIR  the build (default build/)
#   QBX_SHOTS      a folder for screenshots of every window on the way
#   QBX_DARK=1     the Fusion style with a dark palette (through the GTK
#                  platform theme and Adwaita:dark)
#   QBX_SCREEN     the screen, default 1280x800x24 (try 1024x600x24)
#   QBX_WALK       "keyboard", "mouse" or "both" (default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
bin="$build/bin"
screen="${QBX_SCREEN:-1280x800x24}"

if [ -z "${QBX_IN_XVFB:-}" ]; then
    cmake --build "$build" --target quillbox quillbox-cli
    QBX_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 $screen" "$0" "$@"
fi

if [ -n "${QBX_DARK:-}" ]; then
    export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark QT_STYLE_OVERRIDE=Fusion
fi
shots="${QBX_SHOTS:-}"
[ -n "$shots" ] && mkdir -p "$shots"
pids=()
work=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

password='Wolken-Kuckucks-Heim-7'
walk=""
fail() {
    echo "FAILED ($walk): $*" >&2
    [ -n "$shots" ] && import -window root "$shots/$walk-failed.png" 2>/dev/null || true
    exit 1
}
shot() {
    [ -n "$shots" ] || return 0
    sleep 0.4
    import -window root "$shots/$walk-$1.png"
}
# Waits (up to 30 s: a key derivation takes seconds on a busy machine) until a
# window whose name matches $1 is the active one and prints its id.
wait_active() {
    local id
    for _ in $(seq 1 300); do
        id="$(xdotool getactivewindow 2>/dev/null || true)"
        if [ -n "$id" ] && xdotool getwindowname "$id" 2>/dev/null | grep -Eq -- "$1"; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
wait_gone() {
    for _ in $(seq 1 100); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}
typ() { xdotool type --delay 50 -- "$1"; }
key() { xdotool key --delay 50 "$@"; }
# Clicks at (dx, dy) from the top left corner of window $1's inner part.
click_in() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

start() {
    "$bin/quillbox" "$@" >>"$work/quillbox.log" 2>&1 &
    quillbox=$!
    pids+=("$quillbox")
}

walk_once() {
    walk="$1"
    work="$(mktemp -d "${TMPDIR:-/tmp}/quillbox-walk-XXXXXX")"
    mkdir -p "$work/home/Dokumente" "$work/config" "$work/state" "$work/runtime"
    chmod 700 "$work/runtime"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
        XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
    local data="$work/home/Dokumente/notizen.qbx"
    local win dlg find

    # First start: no data file, so the data-file dialog.
    start
    dlg="$(wait_active 'Quillbox! - Datendatei')" || fail "no data-file dialog at the first start"
    shot 01-datafile
    if [ "$walk" = mouse ]; then
        click_in "$dlg" 222 131 # "Neue Datei anlegen", the middle button
    else
        key alt+n
    fi
    dlg="$(wait_active 'Neue Datendatei')" || fail "no file dialog for the new file"
    shot 02-filedialog
    # The file name field has the focus with "default.qbx" selected (Qt's
    # dialog) or its "default" only (GTK's): the whole name replaced.
    key ctrl+a
    typ "$data"
    if [ "$walk" = mouse ] && [ -z "${QBX_DARK:-}" ]; then
        # Qt's own dialog; GTK's (with the dark theme) has its button elsewhere.
        eval "$(xdotool getwindowgeometry --shell "$dlg")"
        click_in "$dlg" $((WIDTH - 60)) $((HEIGHT - 74)) # "Speichern"
    else
        key Return
    fi
    dlg="$(wait_active 'Kennwort')" || fail "no password dialog for the new file"
    typ "$password"
    if [ "$walk" = mouse ]; then
        # Counted from the bottom: the prompt and the file's name above may
        # take more or fewer lines.
        eval "$(xdotool getwindowgeometry --shell "$dlg")"
        click_in "$dlg" 162 $((HEIGHT - 142)) # "Wiederholung"
    else
        key Tab
    fi
    typ "$password"
    shot 03-password
    if [ "$walk" = mouse ]; then
        eval "$(xdotool getwindowgeometry --shell "$dlg")"
        click_in "$dlg" 119 $((HEIGHT - 51)) # "OK"
    else
        key Return
    fi
    win="$(wait_active "^Quillbox! - $data")" || fail "no main window"
    shot 04-main-new

    # Rename the first entry and type its text at once; then a new entry, its
    # subject and text at once. By mouse through the list's pop-up menu and
    # the input box's "OK".
    local line_x=60 line_y=37
    # The item's offset below the click (measured with the default style) or,
    # with another style, whose menus have other heights, its access key.
    popup() {
        eval "$(xdotool getwindowgeometry --shell "$win")"
        xdotool mousemove $((X + line_x)) $((Y + line_y)) click 3
        sleep 0.3
        if [ -n "${QBX_DARK:-}" ]; then
            key "$2"
        else
            xdotool mousemove $((X + line_x + 71)) $((Y + line_y + $1)) click 1
        fi
    }
    input_ok() {
        if [ "$walk" = mouse ]; then
            dlg="$(wait_active '^Quillbox!$')" || fail "no input box"
            eval "$(xdotool getwindowgeometry --shell "$dlg")"
            xdotool mousemove $((X + WIDTH - 152)) $((Y + HEIGHT - 44)) click 1
        else
            key Return
        fi
    }
    if [ "$walk" = mouse ]; then popup 10 adiaeresis; else key F2; fi
    typ 'Einkaufsliste'
    input_ok
    typ 'Milch, Brot, Käse (Gouda) & 2 kg Möhren für 3,50 €.'
    shot 05-renamed
    if [ "$walk" = mouse ]; then popup 32 n; else key ctrl+n; fi
    typ 'Zahnarzt'
    input_ok
    typ 'Termin am Dienstag, 9:30 Uhr; Karte mitbringen!'
    shot 06-new-entry

    # The quick filter: only "Zahnarzt" holds "zahn"; Esc shows all again.
    if [ "$walk" = mouse ]; then click_in "$win" 154 15; else key ctrl+f; fi
    typ 'zahn'
    shot 07-filter
    key Escape

    # The search for "e", then "Weitersuchen", then "Abbrechen".
    if [ "$walk" = mouse ]; then popup 80 s; else key F3; fi
    typ 'e'
    find="$(wait_active '^Suchen$')" || fail "no search window"
    shot 08-search
    if [ "$walk" = mouse ]; then click_in "$find" 67 52; else key Return; fi
    shot 09-search-hit
    if [ "$walk" = mouse ]; then click_in "$find" 67 52; else key alt+w; fi
    shot 10-search-next
    if [ "$walk" = mouse ]; then click_in "$find" 179 52; else key alt+a; fi
    wait_active "^Quillbox! - $data" >/dev/null || fail "the main window is not active after the search"

    # Lock and unlock, the password typed at once.
    datei() { # as popup, below "Datei"
        xdotool mousemove $((X + 23)) $((Y - 12)) click 1
        sleep 0.3
        if [ -n "${QBX_DARK:-}" ]; then
            key "$2"
        else
            xdotool mousemove $((X + 54)) $((Y - 12 + $1)) click 1
        fi
    }
    eval "$(xdotool getwindowgeometry --shell "$win")"
    if [ "$walk" = mouse ]; then datei 178 p; else key ctrl+l; fi
    typ "$password"
    shot 11-locked
    if [ "$walk" = mouse ]; then click_in "$win" 412 258; else key Return; fi
    sleep 2
    shot 12-unlocked
    eval "$(xdotool getwindowgeometry --shell "$win")"
    if [ "$walk" = mouse ]; then datei 64 s; else key ctrl+s; fi
    sleep 1
    if [ "$walk" = mouse ]; then datei 200 b; else key ctrl+q; fi
    wait_gone "$quillbox" || fail "quitting did not end the program"
    wait "$quillbox" || fail "the program did not end normally"

    [ "$(printf '%s\n' "$password" | "$bin/quillbox-cli" ls --password-stdin "$data")" = \
        "$(printf 'Einkaufsliste\nZahnarzt')" ] ||
        fail "entries: '$(printf '%s\n' "$password" | "$bin/quillbox-cli" ls --password-stdin "$data")'"
    local got
    got="$(printf '%s\n' "$password" | "$bin/quillbox-cli" show --password-stdin "$data" Einkaufsliste)"
    [ "$got" = 'Milch, Brot, Käse (Gouda) & 2 kg Möhren für 3,50 €.' ] || fail "Einkaufsliste holds '$got'"
    got="$(printf '%s\n' "$password" | "$bin/quillbox-cli" show --password-stdin "$data" Zahnarzt)"
    [ "$got" = 'Termin am Dienstag, 9:30 Uhr; Karte mitbringen!' ] || fail "Zahnarzt holds '$got'"

    # Second start: the program knows the file, asks for its password.
    start
    wait_active 'Kennwort' >/dev/null || fail "no password dialog at the second start"
    typ "$password"
    key Return
    win="$(wait_active "^Quillbox! - $data")" || fail "no main window at the second start"
    shot 13-second-start
    key ctrl+q
    wait_gone "$quillbox" || fail "Strg+Q did not end the second start"
    echo "$walk walk: first start, new file, two entries, filter, search, lock, save, second start"
    rm -rf "$work"
    work=""
}

case "${QBX_WALK:-both}" in
keyboard) walk_once keyboard ;;
mouse) walk_once mouse ;;
*)
    walk_once keyboard
    walk_once mouse
    ;;
esac
