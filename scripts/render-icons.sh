#!/usr/bin/env bash
# Renders the program icon, the data file type's icon and the information
# window's picture from their SVG sources into the PNG files kept beside them. Run after changing an SVG; the
# build itself only uses the committed PNG files. Needs rsvg-convert (Debian
# librsvg2-bin).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
share="$root/desktop/share"
if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "rsvg-convert fehlt: apt-get install librsvg2-bin" >&2
    exit 1
fi
mkdir -p "$share/icons/png"
for size in 16 22 24 32 48 64 128 256; do
    for icon in quillbox application-x-quillbox; do
        rsvg-convert -w "$size" -h "$size" "$share/icons/$icon.svg" \
            -o "$share/icons/png/$icon-$size.png"
    done
done
rsvg-convert -w 476 -h 148 "$share/splash-decoration.svg" -o "$share/splash-decoration.png"
