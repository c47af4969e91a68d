#!/usr/bin/env bash
# From launch to a usable window: quillbox against the peer's window program
# keepassxc, both opening the same N notes (default 20,000) and a file of 1
# note, so that the fixed and the added cost can be told apart. Runs on a
# virtual X display of its own with the openbox window manager and a session
# bus of its own. Starts are interleaved (quillbox, keepassxc, quillbox,
# keepassxc, ... for both files in every round) and the medians of R rounds
# (default 5) are printed. Install the peer and the X tools first:
# benchmarks/install-peer.sh.
#
#   benchmarks/window-launch.sh [N] [R]
#
# Each start is timed by benchmarks/launch-window.py, in seconds from the exec
# of the program, polling the window manager's active window every 5 ms:
#   launch->prompt   until the password prompt is the active window, has the
#                    keyboard focus and its program answers a ping (takes
#                    keys): quillbox "Quillbox! - Kennwort", keepassxc its
#                    main window locked, "<file> [Gesperrt] - KeePassXC";
#   password->usable from there, the password and Return pressed by xdotool
#                    at once, until the window of the open file is the active
#                    one with the keyboard focus: quillbox "Quillbox! - <path>",
#                    keepassxc "<file> - KeePassXC". Both set that caption
#                    with the notes already in their list; how much later the
#                    program answers a ping sent then is printed too.
# A start whose password was not taken (a key lost: the program says the
# password is wrong, or its prompt stays empty) is started again, at most 3
# times, and counted.
# Every start has fresh settings in a temporary folder (HOME, XDG_* and TMPDIR;
# for keepassxc a keepassxc.ini in German without the update check and without
# remembered databases), and the program is ended with SIGTERM after it.
# The build measured is a copy of build/bin (or $QBX_BUILD_DIR/bin) taken at
# the start, so that a build running meanwhile cannot change it.
# QBX_SHOTS=DIR keeps a picture of the screen after each program's last start
# (and of a failure); imagemagick's import takes them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}/bin"
n="${1:-20000}"
rounds="${2:-5}"
pw='Vergleich-1'

die() { echo "window-launch: $*" >&2; exit 1; }
for tool in keepassxc keepassxc-cli Xvfb openbox xdotool dbus-daemon python3; do
    command -v "$tool" >/dev/null || { echo "$tool fehlt: benchmarks/install-peer.sh" >&2; exit 2; }
done
for prog in quillbox quillbox-cli; do
    [ -x "$build/$prog" ] || { echo "$build/$prog fehlt: scripts/build.sh" >&2; exit 2; }
done
[[ "$n" =~ ^[0-9]+$ && "$n" -gt 1 && "$rounds" =~ ^[0-9]+$ && "$rounds" -ge 1 ]] ||
    { echo "usage: $0 [N > 1] [R >= 1]" >&2; exit 2; }

tmp="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/window-launch-XXXXXX")" && pwd -P)"
xvfb='' bus='' wm='' driver=''
cleanup() {
    # The driver ends the program it started when it gets SIGTERM.
    for p in $driver $wm $bus $xvfb; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The programs measured, as they are now.
mkdir -p "$tmp/bin"
cp "$build/quillbox" "$build/quillbox-cli" "$tmp/bin/"
[ ! -e "$build/libtmfwhl40.so" ] || cp "$build/libtmfwhl40.so" "$tmp/bin/"
[ ! -d "$build/help" ] || cp -r "$build/help" "$tmp/bin/"

# The same notes for both (benchmarks/gen-notes.py), as side-by-side.sh has them.
mkdir -p "$tmp/files" "$tmp/setup"
python3 "$root/benchmarks/gen-notes.py" "$tmp/files" "$n"
for count in 1 "$n"; do
    HOME="$tmp/setup" XDG_CONFIG_HOME="$tmp/setup" QT_QPA_PLATFORM=offscreen \
        "$tmp/bin/quillbox-cli" import --password-stdin "$tmp/files/notes-$count.txt" \
        "$tmp/files/q-$count.qbx" <<<"$pw" >/dev/null || die "quillbox-cli import failed"
    printf '%s\n%s\n' "$pw" "$pw" | HOME="$tmp/setup" XDG_CONFIG_HOME="$tmp/setup" QT_QPA_PLATFORM=offscreen \
        keepassxc-cli import -q -p "$tmp/files/notes-$count.xml" "$tmp/files/k-$count.kdbx" \
        >/dev/null 2>&1 || die "keepassxc-cli import failed"
    rm "$tmp/files/notes-$count.txt" "$tmp/files/notes-$count.xml"
done
sums="$(cksum "$tmp"/files/*)"

# No part of the user's desktop: not the session manager, the session bus,
# the display or a theme of theirs.
unset SESSION_MANAGER WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
    XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION
export QT_QPA_PLATFORM=xcb
if locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then export LANG=de_DE.UTF-8; else export LANG=C.UTF-8; fi
unset LANGUAGE LC_ALL LC_MESSAGES
export HOME="$tmp/x/home" XDG_CONFIG_HOME="$tmp/x/config" XDG_CACHE_HOME="$tmp/x/cache"
export XDG_DATA_HOME="$tmp/x/data" XDG_STATE_HOME="$tmp/x/state" XDG_RUNTIME_DIR="$tmp/x/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The display (a free number, told by Xvfb once it takes connections), the
# session bus (else Qt starts one through dbus-launch that outlives the run)
# and the window manager (ready when it runs its start-up command).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 1 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || die "Xvfb did not start: $(tail -3 "$tmp/xvfb.log")"
DISPLAY=":$(tr -d '\n' <"$tmp/display")"
export DISPLAY
dbus-daemon --session --address="unix:path=$tmp/bus" --nofork --nopidfile >/dev/null 2>&1 &
bus=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/bus"
openbox --sm-disable --startup "touch '$tmp/wm-ready'" >"$tmp/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 200); do [ -e "$tmp/wm-ready" ] && [ -S "$tmp/bus" ] && break; sleep 0.05; done
[ -e "$tmp/wm-ready" ] || die "openbox did not start: $(tail -3 "$tmp/openbox.log")"
[ -S "$tmp/bus" ] || die "dbus-daemon did not start"

# Fresh settings for one start: empty folders, and keepassxc told that it was
# asked about the update check already, to reopen no databases and to speak
# German like quillbox. Single-instance stays on in both, in the start's own
# runtime and temporary folders.
fresh_settings() {
    rm -rf "$tmp/run"
    mkdir -p "$tmp/run/home" "$tmp/run/config/keepassxc" "$tmp/run/cache" "$tmp/run/data" \
        "$tmp/run/state" "$tmp/run/runtime" "$tmp/run/tmp"
    chmod 700 "$tmp/run/runtime"
    cat >"$tmp/run/config/keepassxc/keepassxc.ini" <<'INI'
[General]
ConfigVersion=2
UpdateCheckMessageShown=true
RememberLastDatabases=false
RememberLastKeyFiles=false
OpenPreviousDatabasesOnStartup=false

[GUI]
Language=de_DE
CheckForUpdates=false
ShowTrayIcon=false
INI
}

# One timed start: prog (q or k), notes, the file that gets the line
# "prog notes prompt typed usable answers" (seconds from the start), and
# whether to keep a picture.
measure() {
    local prog="$1" count="$2" dest="$3" shot="${4:-}" cmd prompt usable rc try
    case "$prog" in
    q)
        cmd=("$tmp/bin/quillbox" "$tmp/files/q-$count.qbx")
        prompt='Quillbox! - Kennwort'
        usable="Quillbox! - $tmp/files/q-$count.qbx" ;;
    k)
        cmd=(keepassxc "$tmp/files/k-$count.kdbx")
        prompt="k-$count.kdbx [Gesperrt] - KeePassXC"
        usable="k-$count.kdbx - KeePassXC" ;;
    esac
    local opts=(--prompt "$prompt" --usable "$usable" --password "$pw" --log "$tmp/$prog.log"
                --timeout "$((60 + n / 1000))" --stuck "$((15 + n / 2500))")
    [ -z "${QBX_SHOTS:-}" ] || opts+=(--fail-shot "$QBX_SHOTS/failed-${cmd[0]##*/}-$count.png")
    [ -z "$shot" ] || opts+=(--shot "$QBX_SHOTS/${cmd[0]##*/}-$count.png")
    for try in 1 2 3 4; do
        fresh_settings
        rc=0
        HOME="$tmp/run/home" XDG_CONFIG_HOME="$tmp/run/config" XDG_CACHE_HOME="$tmp/run/cache" \
            XDG_DATA_HOME="$tmp/run/data" XDG_STATE_HOME="$tmp/run/state" \
            XDG_RUNTIME_DIR="$tmp/run/runtime" TMPDIR="$tmp/run/tmp" \
            python3 "$root/benchmarks/launch-window.py" "${opts[@]}" -- "${cmd[@]}" >"$tmp/out" &
        driver=$!
        wait "$driver" || rc=$?
        driver=''
        [ "$rc" -eq 3 ] || break
        echo "$prog" >>"$tmp/again"
        echo "window-launch: ${cmd[0]##*/} with $count notes started again (try $try)" >&2
    done
    [ "$rc" -ne 3 ] || die "${cmd[0]##*/} with $count notes: the password was not taken in 4 starts"
    [ "$rc" -eq 0 ] || die "${cmd[0]##*/} with $count notes: no usable window (see above; log: $(tail -3 "$tmp/$prog.log" | tr '\n' ' '))"
    echo "$prog $count $(cat "$tmp/out")" >>"$dest"
}

[ -z "${QBX_SHOTS:-}" ] || mkdir -p "$QBX_SHOTS"
echo "window-launch: $n notes, $rounds rounds, display $DISPLAY, LANG=$LANG; $(uptime)" >&2
# Not counted: one start of each, so that neither meets a cold disk cache.
measure q "$n" /dev/null
measure k "$n" /dev/null

out="$tmp/results"
: >"$out"
: >"$tmp/again"
for r in $(seq 1 "$rounds"); do
    last=''
    [ "$r" -ne "$rounds" ] || [ -z "${QBX_SHOTS:-}" ] || last=1
    for count in 1 "$n"; do
        measure q "$count" "$out" "$last"
        measure k "$count" "$out" "$last"
    done
    echo "round $r of $rounds done" >&2
done
[ "$(cksum "$tmp"/files/*)" = "$sums" ] || die "a program changed its file during the run"

python3 - "$out" "$n" "$rounds" "$(uptime)" "$tmp/again" <<'PY'
import statistics, sys
path, n, rounds, load, again = sys.argv[1:6]
rows = {}
for line in open(path):
    prog, count, *figures = line.split()
    rows.setdefault((prog, count), []).append(tuple(map(float, figures)))
def med(prog, count, f):
    return statistics.median(f(*v) for v in rows[(prog, count)])
prompt = lambda p, t, u, a: p
after = lambda p, t, u, a: u - p
total = lambda p, t, u, a: u
keys = lambda p, t, u, a: t - p
answer = lambda p, t, u, a: a - u
names = {"q": "quillbox", "k": "keepassxc"}
print(f"Medians of {rounds} interleaved rounds; seconds from the exec of the program")
print(f"{'program':10} {'notes':>6} {'launch->prompt':>15} {'password->usable':>17} {'total':>7}")
for count in ("1", n):
    for prog in ("q", "k"):
        print(f"{names[prog]:10} {count:>6} {med(prog, count, prompt):15.3f} "
              f"{med(prog, count, after):17.3f} {med(prog, count, total):7.3f}")
tq, tk = med("q", n, total), med("k", n, total)
aq, ak = tq - med("q", "1", total), tk - med("k", "1", total)
ratio = lambda a, b: f"{b / a:.1f}" if a > 0 else "n/a"
print(f"ratio keepassxc/quillbox, total at {n} notes: {ratio(tq, tk)}")
print(f"ratio keepassxc/quillbox, added cost ({n} minus 1 note): {ratio(aq, ak)}"
      f" (quillbox {aq:.3f} s, keepassxc {ak:.3f} s)")
typing = statistics.median(keys(*v) for vs in rows.values() for v in vs)
print(f"password->usable includes xdotool pressing the password and Return (median {typing:.3f} s)")
print("after the window was seen, the program answered a ping in (median, ms): "
      + ", ".join(f"{names[p]} {c} {1000 * med(p, c, answer):.0f}" for c in ("1", n) for p in ("q", "k")))
starts = [l.strip() for l in open(again) if l.strip()]
print("started again, the password not taken: "
      + ", ".join(f"{names[p]} {starts.count(p)}" for p in ("q", "k")))
print("uptime at the end: " + load.strip())
PY
