#!/usr/bin/env bash
# metainfo.sh <source folder> <project version>: the AppStream data pass
# appstreamcli's strictest offline check, name this version as the latest
# release (as debian/changelog does), and describe the screenshots, the menu
# entry and the file type that the project really has.
set -uo pipefail
src=$1
version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

metainfo=$(ls "$src"/desktop/share/*.metainfo.xml 2>/dev/null)
[ "$(wc -w <<<"$metainfo")" -eq 1 ] || { echo "FAIL: not one metainfo file: $metainfo"; exit 1; }
id=$(basename "$metainfo" .metainfo.xml)

out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || fail "appstreamcli validate failed"
grep -qE '^[EW]: ' <<<"$out" && fail "appstreamcli reports errors or warnings"

grep -q "<id>$id</id>" "$metainfo" || fail "the file name does not match the component id"
release=$(grep -oE '<release version="[^"]+"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "latest release $release, project version $version"
changelog=$(head -n 1 "$src/debian/changelog" | sed -n 's/^quillbox (\([^)]*\)).*/\1/p')
[ "$changelog" = "$version" ] || fail "debian/changelog names $changelog, project version $version"

desktop=$(grep -oE '<launchable type="desktop-id">[^<]+' "$metainfo" | cut -d'>' -f2)
[ -f "$src/desktop/share/$desktop" ] || fail "launchable $desktop is not in desktop/share"
# Software centres and Wayland compositors look the entry up by the ID.
[ "$desktop" = "$id.desktop" ] || fail "launchable $desktop is not named after the id $id"
mime=$(grep -oE '<mediatype>[^<]+' "$metainfo" | cut -d'>' -f2)
grep -qx "MimeType=$mime;" "$src/desktop/share/$desktop" ||
    fail "media type $mime is not the menu entry's MimeType"

# Each screenshot is a picture of docs/screenshots with the size given.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }
shots=$(grep -oE '<image type="source" width="[0-9]+" height="[0-9]+">[^<]+' "$metainfo")
[ -n "$shots" ] || fail "no screenshots"
while IFS= read -r line; do
    [ -n "$line" ] || continue
    w=$(sed -E 's/.*width="([0-9]+)".*/\1/' <<<"$line")
    h=$(sed -E 's/.*height="([0-9]+)".*/\1/' <<<"$line")
    file="$src/docs/screenshots/$(basename "${line#*>}")"
    if [ ! -f "$file" ]; then
        fail "screenshot $(basename "$file") is not in docs/screenshots"
    elif [ "$(png_size "$file")" != "${w}x$h" ]; then
        fail "$(basename "$file") is $(png_size "$file"), the metainfo says ${w}x$h"
    fi
done <<<"$shots"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "metainfo: all passed"
