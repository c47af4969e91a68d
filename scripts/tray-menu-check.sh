#!/usr/bin/env bash
# The notification-area icon as a StatusNotifier host sees it (Plasma, the
# GNOME extension, Xfce's and LXQt's panels): on a session bus of its own, a
# small stand-in for the host's watcher takes the icon's registration; the
# script then reads the icon's menu over D-Bus (com.canonical.dbusmenu) and
# checks that it is the program's German menu, and that choosing
# "Wiederherstellen" there brings the window back.
#
#   scripts/tray-menu-check.sh [-b BUILD_DIR] [-D DISPLAY_NUMBER]
#
# Needs Xvfb, openbox, xdotool, gdbus (libglib2.0-bin), dbus-daemon and
# python3-dbus with python3-gi for the watcher. Exit status 0 when every check
# held.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
display_number=70
while getopts "b:D:" opt; do
    case "$opt" in
    b) build="$OPTARG" ;;
    D) display_number="$OPTARG" ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-D DISPLAY_NUMBER]" >&2; exit 2 ;;
    esac
done
bin="$build/bin"
[[ -x "$bin/quillbox" ]] || { echo "quillbox not found in $bin (build first)" >&2; exit 2; }
for t in Xvfb openbox xdotool gdbus dbus-daemon; do
    command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 2; }
done
/usr/bin/python3 -c 'import dbus.service; from gi.repository import GLib' 2>/dev/null ||
    { echo "python3-dbus and python3-gi are missing" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/qbx-traymenu-XXXXXX")"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 0.3
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    [[ -n "${QBX_KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config/Tessmark" "$work/cache" "$work/share" "$work/state" \
    "$work/runtime" "$work/tmp" "$work/data"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_DATA_HOME="$work/share" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
    TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY XDG_SESSION_ID QT_QPA_PLATFORMTHEME

export DISPLAY=":$display_number"
if [[ ! -e "/tmp/.X11-unix/X$display_number" ]]; then
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
        [[ -e "/tmp/.X11-unix/X$display_number" ]] && break
        sleep 0.1
    done
fi
bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
export DBUS_SESSION_BUS_ADDRESS
pids+=("$(sed -n 2p <<<"$bus")")
openbox >/dev/null 2>&1 &
pids+=($!)

# The host's watcher: owns the well-known name, says a host is there, and
# writes each item that registers into a file.
cat >"$work/watcher.py" <<'PY'
import sys
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
IFACE = "org.kde.StatusNotifierWatcher"
out = sys.argv[1]


class Watcher(dbus.service.Object):
    def __init__(self):
        self.items = []
        name = dbus.service.BusName(IFACE, bus)
        super().__init__(name, "/StatusNotifierWatcher")

    @dbus.service.method(IFACE, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names either its object path (then it is the sender's) or
        # a bus name of its own.
        item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
        self.items.append(item)
        with open(out, "a") as f:
            f.write(item + "\n")

    @dbus.service.method(IFACE, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        return self.GetAll(iface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
        }


    # Qt reads the properties through an interface that it first looks up in
    # the introspection data, which dbus-python gives for methods only.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""


Watcher()
GLib.MainLoop().run()
PY
/usr/bin/python3 "$work/watcher.py" "$work/items" &
pids+=($!)
for _ in $(seq 1 50); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null |
        grep -q true && break
    sleep 0.1
done

data="$work/data/t.qbx"
# A header-less data file opens without a password.
printf '%s\r\n' "[Eintrag]" "Text" >"$data"
printf '%s\n' "[2.0/MainForm]" "MinToTray=dword:1" "[2.0/Security]" "LockAfterSeconds=dword:0" \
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
window_shown() { xdotool search --onlyvisible --name "^Quillbox! - " >/dev/null 2>&1; }

"$bin/quillbox" "$data" >>"$work/quillbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do window_shown && break; sleep 0.1; done
check "the main window is shown" 'window_shown'
xdotool windowminimize "$(xdotool search --onlyvisible --name '^Quillbox! - ' | head -1)"
for _ in $(seq 1 50); do [[ -s "$work/items" ]] && break; sleep 0.1; done
check "minimised, the icon registers with the host" '[[ -s "$work/items" ]]'
item="$(head -1 "$work/items" 2>/dev/null || true)"
service="${item%%/*}"
path="/${item#*/}"
prop() {
    gdbus call --session --dest "$service" --object-path "$path" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1" 2>/dev/null
}
menu_path="$(prop Menu | sed -n "s/.*objectpath '\([^']*\)'.*/\1/p")"
check "the icon offers a menu" '[[ -n "$menu_path" && "$menu_path" != "/NO_DBUSMENU" ]]'
layout="$(gdbus call --session --dest "$service" --object-path "${menu_path:-/}" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 "@as []" 2>&1 || true)"
echo "$layout" >"$work/layout"
for label in "Wiederherstellen" "Sperren" "Quillbox! beenden"; do
    check "the menu holds \"$label\"" '[[ "$(sed "s/_//g" <<<"$layout")" == *"$label"* ]]'
done
# Choosing "Wiederherstellen" in the host's menu: the host sends the item's id
# a "clicked" event.
restore_id="$(/usr/bin/python3 - "$layout" <<'PY'
import re, sys
text = sys.argv[1]
# Items appear as (id, {props}, [children]); find the id before the label.
for m in re.finditer(r"\((\d+), \{([^}]*)\}", text):
    if "Wiederherstellen" in m.group(2).replace("_", "").replace("&", ""):
        print(m.group(1))
        break
PY
)"
check "\"Wiederherstellen\" has an id in the menu" '[[ -n "$restore_id" ]]'
if [[ -n "$restore_id" ]]; then
    gdbus call --session --dest "$service" --object-path "$menu_path" \
        --method com.canonical.dbusmenu.Event "$restore_id" clicked '<0>' 0 >/dev/null 2>&1 || true
    for _ in $(seq 1 50); do window_shown && break; sleep 0.1; done
    check "choosing it there brings the window back" 'window_shown'
fi

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks held"
