#!/usr/bin/env bash
# Peak resident memory of `quillbox-cli import` (read, sealed, written) against
# the size of the text imported; the target is under 4 times the text.
#
#   benchmarks/import-memory.sh [MiB]      (default 64)
#
# Texts: notes of about 570 bytes in UTF-8 with CR LF, the same with LF, the
# same in Windows-1252, and notes of a single line of about 86 bytes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${QBX_BUILD_DIR:-$root/build}/bin/quillbox-cli"
mib="${1:-64}"
[ -x "$cli" ] || { echo "$cli fehlt: scripts/build.sh" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time fehlt: apt-get install time" >&2; exit 2; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

python3 - "$tmp" "$mib" <<'PY'
import random, sys
d, limit = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
words = ("Termin Montag Konto Überweisung Straße Größe Öl Rechnung Versicherung "
         "Schlüssel Garten Kündigung Ärger Zahnarzt Frühstück Mütze Vertrag 5 € 12,50").split()
rng = random.Random(1)
def note_lines():
    lines, line = [], []
    while sum(len(l) + 2 for l in lines) < 540:
        line.append(rng.choice(words))
        if len(" ".join(line)) > 70:
            lines.append(" ".join(line)); line = []
    return lines
parts, size, i = [], 0, 0
while True:
    i += 1
    part = "[Eintrag %07d]\r\n%s\r\n" % (i, "\r\n".join(note_lines()))
    size += len(part.encode())
    if size > limit:
        break
    parts.append(part)
text = "".join(parts)
open(f"{d}/long-crlf.txt", "w", encoding="utf-8", newline="").write(text)
open(f"{d}/long-lf.txt", "w", encoding="utf-8", newline="").write(text.replace("\r\n", "\n"))
open(f"{d}/long-1252.txt", "w", encoding="cp1252", newline="").write(text)
parts, size, i = [], 0, 0
while True:
    i += 1
    part = "[Eintrag %07d]\n%s\n" % (i, " ".join(rng.choice(words) for _ in range(8)))
    size += len(part.encode())
    if size > limit:
        break
    parts.append(part)
open(f"{d}/short-lf.txt", "w", encoding="utf-8", newline="").write("".join(parts))
PY

printf '%-12s %10s %10s %8s\n' text "text MiB" "peak MiB" times
for name in long-crlf long-lf long-1252 short-lf; do
    rm -f "$tmp/d.qbx"
    kib="$( { printf 'Vergleich-1\n' | /usr/bin/time -f '%M' "$cli" import --password-stdin \
        "$tmp/$name.txt" "$tmp/d.qbx" >/dev/null; } 2>&1 | tail -1)"
    bytes="$(stat -c %s "$tmp/$name.txt")"
    awk -v n="$name" -v b="$bytes" -v k="$kib" \
        'BEGIN { t = b / 1048576; p = k / 1024; printf "%-12s %10.1f %10.1f %8.2f\n", n, t, p, p / t }'
done
echo "target: every peak under 4 times its text"
