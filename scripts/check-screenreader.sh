#!/usr/bin/env bash
# What a screen reader (Orca) learns of the program: runs it on a virtual X
# display with openbox, on a private session bus (dbus-run-session) with the
# accessibility bus of at-spi2-core and QT_ACCESSIBILITY=1, walks the main
# window, the search window, the information window, the help window and the
# unlock view by keyboard (xdotool), dumps each one's AT-SPI tree (pyatspi)
# and checks the names a user hears: the subject list, the text box, the
# filter and the search field have German names, the search field's label
# is its label, the information window's links take the focus, the help text
# is one named document, the unlock view names its password field and path.
#
# Display :66 (or $QBX_DISPLAY); QBX_SHOTS=<folder> keeps the trees and a
# picture of each window there. Needs xvfb, openbox, xdotool, imagemagick,
# at-spi2-core and python3-pyatspi (scripts/install-deps.sh). Uses the build
# in build/ (or $QBX_BUILD_DIR). Exit status 1 when a name is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QBX_BUILD_DIR:-$root/build}"
display="${QBX_DISPLAY:-:66}"

if [ -z "${QBX_ON_BUS:-}" ]; then
    cmake --build "$build" --target quillbox quillbox-cli
    QBX_ON_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

bin="$build/bin"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillbox-a11y-XXXXXX")"
shots="${QBX_SHOTS:-$work}"
mkdir -p "$shots"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    # The program writes its settings while it ends: the folder goes after.
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work" || true
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config" "$work/state" "$work/runtime" "$work/Dokumente/Privat"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb DISPLAY="$display"
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
password='Geheim-1'
data="$work/Dokumente/Privat/notizen.qbx"
# The system's python: pyatspi comes as a Debian package.
py=/usr/bin/python3

fail() {
    echo "FAILED: $*" >&2
    import -window root "$shots/failed.png" 2>/dev/null || true
    exit 1
}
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

if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
fi
openbox >/dev/null 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 1

printf '[Bank]\r\nKonto 1234\r\n\r\n[Tür]\r\nCode 4711' >"$work/notizen.txt"
printf '%s\n' "$password" | "$bin/quillbox-cli" import --password-stdin "$work/notizen.txt" "$data"
"$bin/quillbox" "$data" >"$work/quillbox.log" 2>&1 &
quillbox=$!
pids+=("$quillbox")
wait_window 'Kennwort' >/dev/null || fail "no password dialog"
sleep 1
xdotool type --delay 30 "$password"
xdotool key Return
wait_window "Quillbox! - $data" >/dev/null || fail "no main window"
sleep 1.5

# Dumps the program's tree (role, name, focusable, label relation) into
# $shots/<name>.txt and checks the rows "role|name" given after the name: each
# must occur. A row "role|name|focusable" also asks for the focusable state;
# "role|name|label-of:<name>" a label tied to the field of that name.
dump() {
    local what="$1"
    shift
    import -window root "$shots/$what.png" 2>/dev/null || true
    "$py" - "$shots/$what.txt" "$@" <<'PY'
import sys
import pyatspi

out, wanted = sys.argv[1], sys.argv[2:]
desktop = pyatspi.Registry.getDesktop(0)
app = None
for i in range(desktop.childCount):
    a = desktop.getChildAtIndex(i)
    if a is not None and a.name.lower().startswith("quillbox"):
        app = a
if app is None:
    print("the program is not on the accessibility bus", file=sys.stderr)
    sys.exit(2)

rows = []
def walk(node, depth):
    if node is None or depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name or ""
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            return
        focusable = states.contains(pyatspi.STATE_FOCUSABLE)
        labels = []
        for rel in node.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                for t in range(rel.getNTargets()):
                    labels.append(rel.getTarget(t).name or "")
    except Exception:
        return
    rows.append((depth, role, name, focusable, labels))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1)

walk(app, 0)
with open(out, "w") as f:
    for depth, role, name, focusable, labels in rows:
        extra = (" [fokussierbar]" if focusable else "") + (
            " [Beschriftung für: " + ", ".join(labels) + "]" if labels else "")
        f.write("  " * depth + f"{role}: {name!r}{extra}\n")

missing = []
for w in wanted:
    parts = w.split("|")
    role, name = parts[0], parts[1]
    need = parts[2] if len(parts) > 2 else ""
    ok = False
    for _, r, n, focusable, labels in rows:
        if r != role or n != name:
            continue
        if need == "focusable" and not focusable:
            continue
        if need.startswith("label-of:") and need[9:] not in labels:
            continue
        ok = True
    if not ok:
        missing.append(w)
for m in missing:
    print("missing: " + m, file=sys.stderr)
sys.exit(1 if missing else 0)
PY
}

dump hauptfenster \
    "list|Betreffliste|focusable" \
    "text|Text des Eintrags|focusable" \
    "text|Filter der Betreffliste|focusable" ||
    fail "the main window's names"

xdotool key F3
wait_window '^Suchen$' >/dev/null || fail "no search window"
sleep 0.8
dump suchen "text|Suchen nach|focusable" "label|Suchen nach|label-of:Suchen nach" ||
    fail "the search window's names"
xdotool key Escape
xdotool key alt+a
sleep 0.5

# The information window: Alt+? opens the menu "?", I its item "Info".
main="$(wait_window "Quillbox! - $data")"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+question
sleep 0.4
xdotool key i
wait_window '^Über' >/dev/null || fail "no information window"
sleep 0.8
dump info "label|Webseite|focusable" "label|E-Mail an den Support|focusable" ||
    fail "the information window's links"
xdotool key Escape
sleep 0.5

xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key F1
sleep 1.5
dump hilfe "frame|Quillbox! – Hilfe" "label|Hilfetext|focusable" || fail "the help window's text"
xdotool key ctrl+w
sleep 0.5
xdotool search --onlyvisible --name 'Hilfe' >/dev/null 2>&1 && fail "Strg+W left the help window open"

xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+l
sleep 1.5
dump gesperrt "password text|Kennwort|focusable" "label|$data" || fail "the unlock view's names"

echo "All names found."
[ -n "${QBX_SHOTS:-}" ] && echo "The trees and pictures are in $shots."
exit 0
