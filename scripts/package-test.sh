#!/usr/bin/env bash
# Installs the Debian package into a scratch root (dpkg -x into a temporary
# folder, nothing outside it changes) and runs both programs from there:
#   * the files lie where docs/desktop.md says, the binaries carry no RPATH;
#   * quillbox-cli from the scratch root makes an enciphered data file, adds a
#     note and lists and shows it (so it loaded the framework from
#     <root>/usr/lib/quillbox);
#   * quillbox from the scratch root, on a virtual X display with a window
#     manager, opens a data file (main window, so it found its framework) and
#     opens "? > Hilfe" (the help window, so it found the manual in
#     <root>/usr/share/quillbox/help);
#   * the installed manual pages, menu entry and AppStream data pass man,
#     desktop-file-validate and appstreamcli.
# With QBX_PACKAGE_TEST_SYSTEM=1 it also installs the package into this
# system with apt-get, runs the installed quillbox-cli, removes the package and
# checks that none of its files and no package state is left behind (only on
# a machine where that is wanted: it changes /usr).
# Builds the package first with scripts/package.sh unless QBX_DEB names one.
# Not part of .ci/run: the package build compiles the whole program once more
# with Debian's flags, which would add a quarter of an hour to every CI run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ -z "${QBX_IN_XVFB:-}" ]; then
    bash "$root/scripts/install-deps.sh"
    if [ -z "${QBX_DEB:-}" ]; then
        bash "$root/scripts/package.sh"
        version="$(sed -n 's/^project(Quillbox VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
        QBX_DEB="$root/dist/quillbox_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb"
    fi
    export QBX_DEB
    QBX_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quillbox-pkg-XXXXXX")"
pids=()
# The program writes its settings into the scratch home as it ends, so the
# folder goes only once every process started here has ended.
cleanup() {
    local rc=$?
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do
        # A process that does not end on TERM within 10 s gets KILL.
        for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work" || rc=1
    exit "$rc"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

sysroot="$work/root"
dpkg -x "$QBX_DEB" "$sysroot"
usr="$sysroot/usr"

# The layout.
for f in bin/quillbox bin/quillbox-cli lib/quillbox/libtmfwhl40.so \
         share/quillbox/help/quillbox.html share/quillbox/help/quillbox.png \
         share/man/man1/quillbox.1.gz share/man/man1/quillbox-cli.1.gz \
         share/man/de/man1/quillbox.1.gz share/man/de/man1/quillbox-cli.1.gz \
         share/metainfo/de.tessmark.quillbox.metainfo.xml \
         share/bash-completion/completions/quillbox-cli \
         share/applications/de.tessmark.quillbox.desktop share/mime/packages/quillbox.xml \
         share/icons/hicolor/scalable/apps/quillbox.svg share/icons/hicolor/48x48/apps/quillbox.png \
         share/icons/hicolor/scalable/mimetypes/application-x-quillbox.svg \
         share/icons/hicolor/48x48/mimetypes/application-x-quillbox.png \
         share/doc/quillbox/copyright share/doc/quillbox/changelog.gz; do
    [ -s "$usr/$f" ] || fail "missing /usr/$f"
done
[ ! -e "$usr/bin/help" ] || fail "/usr/bin/help exists; the manual belongs below /usr/share"
for b in bin/quillbox bin/quillbox-cli lib/quillbox/libtmfwhl40.so; do
    if readelf -d "$usr/$b" | grep -qE 'R(UN)?PATH'; then
        fail "/usr/$b carries an RPATH or RUNPATH"
    fi
done
[ "$failures" -eq 0 ] && pass "files where they belong, no RPATH"

# The terminal tool, run from the scratch root.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cli="$usr/bin/quillbox-cli"
password='Geheim-7'
version="$(dpkg-deb -f "$QBX_DEB" Version)"
[ "$("$cli" --version)" = "quillbox-cli $version" ] || fail "quillbox-cli --version"
printf '[Bank]\r\nGirokonto\r\n' >"$work/start.txt"
printf '%s\n' "$password" | "$cli" import --password-stdin "$work/start.txt" "$work/privat.qbx" ||
    fail "quillbox-cli import"
printf '%s\nAm Montag anrufen\n' "$password" |
    "$cli" add --password-stdin "$work/privat.qbx" "Zahnarzt" || fail "quillbox-cli add"
listing="$(printf '%s\n' "$password" | "$cli" ls --password-stdin "$work/privat.qbx")" ||
    fail "quillbox-cli ls"
[ "$listing" = $'Bank\nZahnarzt' ] || fail "quillbox-cli ls gave: $listing"
text="$(printf '%s\n' "$password" | "$cli" show --password-stdin "$work/privat.qbx" zahnarzt)"
[ "$text" = "Am Montag anrufen" ] || fail "quillbox-cli show gave: $text"
head -c 1 "$work/privat.qbx" | grep -q '\[' && fail "the data file was written in the clear"
[ "$failures" -eq 0 ] && pass "quillbox-cli from the scratch root: import, add, ls, show"

# The program, run from the scratch root on the virtual display.
wait_window() {
    for _ in $(seq 1 150); do
        if id=$(xdotool search --name "$1" 2>/dev/null | head -1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
printf '[Erste Notiz]\r\nHallo\r\n' >"$work/klartext.qbx"
QT_QPA_PLATFORM=xcb "$usr/bin/quillbox" "$work/klartext.qbx" >"$work/quillbox.log" 2>&1 &
pids+=($!)
if main="$(wait_window "Quillbox! - $work/klartext.qbx")"; then
    pass "quillbox from the scratch root shows its main window"
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    sleep 0.5
    xdotool key alt+question
    sleep 0.5
    xdotool key h
    if wait_window "Quillbox! - Hilfe" >/dev/null; then
        pass "? > Hilfe opens the installed manual"
    else
        fail "no help window after ? > Hilfe: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
    fi
else
    fail "quillbox shows no main window: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|') $(cat "$work/quillbox.log")"
fi

# The installed manual pages, menu entry and AppStream data.
for page in "$usr"/share/man/man1/*.1.gz "$usr"/share/man/de/man1/*.1.gz; do
    warnings="$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man warns on ${page#"$sysroot"}: $warnings"
done
desktop-file-validate "$usr/share/applications/de.tessmark.quillbox.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/de.tessmark.quillbox.metainfo.xml" ||
    fail "appstreamcli validate"

if [ "${QBX_PACKAGE_TEST_SYSTEM:-0}" = 1 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    if dpkg-query -W -f='${Status}' quillbox 2>/dev/null | grep -q installed; then
        fail "quillbox is already installed here; not touching it"
    else
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
            -o DPkg::Lock::Timeout=600 "$QBX_DEB" >/dev/null || fail "apt-get install"
        [ "$(/usr/bin/quillbox-cli --version)" = "quillbox-cli $version" ] ||
            fail "installed quillbox-cli --version"
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq \
            -o DPkg::Lock::Timeout=600 quillbox >/dev/null || fail "apt-get remove"
        while IFS= read -r f; do
            [ ! -e "/$f" ] && [ ! -L "/$f" ] || fail "left behind after removal: /$f"
        done < <(dpkg-deb --fsys-tarfile "$QBX_DEB" | tar -t | sed 's#^\./##' | grep -v '/$')
        if dpkg-query -W -f='${Status}' quillbox 2>/dev/null | grep -qv 'not-installed'; then
            fail "package state left after removal: $(dpkg-query -W -f='${Status}' quillbox)"
        fi
        [ "$failures" -eq 0 ] && pass "apt-get install and remove leave nothing behind"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "package test: all passed"
