#!/usr/bin/env bash
# The ways a script or a screen locker locks the running program, tried on the
# real program on a virtual X display with a session bus of its own:
#   1. a screen saver's ActiveChanged sent by a program that does not own the
#      screen saver's name (gdbus emit) does not lock;
#   2. de.tessmark.quillbox.Lock called as another user (the user "nobody",
#      only when run as root) is refused with AccessDenied and does not lock;
#   3. de.tessmark.quillbox.Lock called by the same user (gdbus call) locks;
#   4. after unlocking with the password, "quillbox --lock" locks.
# Whether the program has locked is seen from outside through the clipboard:
# a note's text copied with Strg+C stays there (the clearing time is off),
# until the lock takes it off and leaves the program's empty clipboard.
#
#   scripts/lock-hooks-check.sh [-b BUILD_DIR] [-D DISPLAY_NUMBER]
#
# Needs Xvfb, openbox, xdotool, xclip, gdbus (libglib2.0-bin) and dbus-daemon;
# for 2 root and setpriv. Exit status 0 when every check held.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
display_number=64
while getopts "b:D:" opt; do
    case "$opt" in
    b) build="$OPTARG" ;;
    D) display_number="$OPTARG" ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-D DISPLAY_NUMBER]" >&2; exit 2 ;;
    esac
done
bin="$build/bin"
for t in quillbox quillbox-cli; do
    [[ -x "$bin/$t" ]] || { echo "$t not found in $bin (build first)" >&2; exit 2; }
done
for t in Xvfb openbox xdotool xclip gdbus dbus-daemon; do
    command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/qbx-lockhooks-XXXXXX")"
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
unset WAYLAND_DISPLAY XDG_SESSION_ID

export DISPLAY=":$display_number"
if [[ ! -e "/tmp/.X11-unix/X$display_number" ]]; then
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
        [[ -e "/tmp/.X11-unix/X$display_number" ]] && break
        sleep 0.1
    done
fi
# A session bus that lets every user in, as a badly set-up one would: the
# program itself must refuse another user's call.
cat >"$work/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
bus="$(dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1)"
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
export DBUS_SESSION_BUS_ADDRESS
pids+=("$(sed -n 2p <<<"$bus")")

openbox >/dev/null 2>&1 &
pids+=($!)

pw="Haken-Test-Kennwort"
secret="Tresorcode 4711-0815"
data="$work/data/h.qbx"
printf '%s\r\n' "[Tresor]" "$secret" >"$work/tmp/notes.txt"
printf '%s\n' "$pw" | "$bin/quillbox-cli" import --password-stdin "$work/tmp/notes.txt" "$data" \
    >/dev/null
rm -f "$work/tmp/notes.txt"
# No clearing by time and no idle lock: only a lock takes the text off.
printf '%s\n' "[2.0/Security]" "ClearClipboardSeconds=dword:0" "LockAfterSeconds=dword:0" \
    "LockOnScreenLock=dword:1" >"$work/config/Tessmark/Quillbox.conf"

failures=0
check() {
    if eval "$2"; then
        echo "ok   $1"
    else
        echo "FAIL $1" >&2
        failures=$((failures + 1))
    fi
}
clip() { timeout 3 xclip -o -selection clipboard 2>/dev/null || true; }
owned() { timeout 3 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1; }
# Locked: the note is off the clipboard, and the program's empty one is there.
locked() { [[ -z "$(clip)" ]] && owned; }
wait_active() {
    for _ in $(seq 1 200); do
        id="$(xdotool getactivewindow 2>/dev/null)" &&
            [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]] && return 0
        sleep 0.05
    done
    echo "no window '$1' came" >&2
    return 1
}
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
call_lock() {
    gdbus call --address "$DBUS_SESSION_BUS_ADDRESS" --dest de.tessmark.quillbox \
        --object-path /de/tessmark/quillbox --method de.tessmark.quillbox.Lock
}

"$bin/quillbox" "$data" >>"$work/quillbox.log" 2>&1 &
quillbox=$!
pids+=("$quillbox")
wait_active "Quillbox! - Kennwort"
xdotool type --delay 20 "$pw"
xdotool key Return
wait_active "Quillbox! - $data"
for _ in $(seq 1 50); do
    gdbus introspect --address "$DBUS_SESSION_BUS_ADDRESS" --dest de.tessmark.quillbox \
        --object-path /de/tessmark/quillbox >/dev/null 2>&1 && break
    sleep 0.1
done
check "the program holds its name on the session bus" \
    'gdbus introspect --address "$DBUS_SESSION_BUS_ADDRESS" --dest de.tessmark.quillbox --object-path /de/tessmark/quillbox | grep -q "Lock()"'

copy_note
check "the note is on the clipboard" '[[ "$(clip)" == "$secret" ]]'

gdbus emit --address "$DBUS_SESSION_BUS_ADDRESS" --object-path /org/xfce/ScreenSaver \
    --signal org.xfce.ScreenSaver.ActiveChanged true
sleep 1
check "a screen saver signal from a program without the name does not lock" \
    '[[ "$(clip)" == "$secret" ]]'

if [[ "$(id -u)" == 0 ]] && command -v setpriv >/dev/null; then
    # shellcheck disable=SC2034 # err and other are read by the checks' texts
    err="$(setpriv --reuid=65534 --regid=65534 --clear-groups \
        gdbus call --address "$DBUS_SESSION_BUS_ADDRESS" --dest de.tessmark.quillbox \
        --object-path /de/tessmark/quillbox --method de.tessmark.quillbox.Lock 2>&1 >/dev/null)" &&
        other=0 || other=$?
    check "another user's Lock is refused" '((other != 0)) && [[ "$err" == *AccessDenied* ]]'
    sleep 1
    check "and does not lock" '[[ "$(clip)" == "$secret" ]]'
else
    echo "skip another user's Lock (needs root and setpriv)"
fi

check "the same user's Lock succeeds" 'call_lock >/dev/null'
sleep 1
check "and locks" 'locked'

# The unlock view has the keyboard, in its password field.
xdotool type --delay 20 "$pw"
xdotool key Return
sleep 1.5
copy_note
check "unlocked, the note is on the clipboard again" '[[ "$(clip)" == "$secret" ]]'
check "quillbox --lock succeeds" '"$bin/quillbox" --lock >/dev/null 2>&1'
sleep 1
check "and locks" 'locked'

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks held"
