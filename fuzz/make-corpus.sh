#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from files
# the program writes: quillbox-cli of the normal build (build/, or
# $QBX_BUILD_DIR) imports, adds, changes the password and exports; the
# envelope target of the fuzz build seals bodies under its cheap keys so that
# its seeds open. Then a few damaged files. Run after scripts/build.sh and
# scripts/fuzz.sh 1 (which builds the targets).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${QBX_BUILD_DIR:-$root/build}/bin/quillbox-cli"
seal="${QBX_FUZZ_BUILD_DIR:-$root/build-fuzz}/bin/fuzz_envelope"
out="$root/fuzz/corpus"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$out"/{textform,header,envelope,import,clistdin}

pw='Geheim-1'
printf 'Meine Notizen\r\n\r\n[Bank]\r\nTermin am Montag\r\nKarte 2\r\n\r\n[Ärger]\r\nÖl, Straße, 5 €\r\n\r\n[Leer]\r\n' >"$tmp/notizen.txt"
printf '[Linux]\nZeile eins\n  eingerückt\n\n[Zweite]\nText\n' >"$tmp/lf.txt"
printf '\xef\xbb\xbf[Mit BOM]\r\nText' >"$tmp/bom.txt"
printf '[Gr\xfc\xdfe]\r\nAnsi-Text \x80 \x9f\r\n' >"$tmp/ansi.txt"
printf '   \r\n\r\n' >"$tmp/leer.txt"
printf 'nur Kopftext\r\nohne Eintrag' >"$tmp/ohne.txt"
printf '[Doppelt]\r\na\r\n[DOPPELT]\r\nb' >"$tmp/doppelt.txt"
printf '****TMCNF****\r\n[a]\r\nb' >"$tmp/tmcnf.txt"

printf '%s\n' "$pw" | "$cli" import --password-stdin "$tmp/notizen.txt" "$tmp/a.qbx"
printf '%s\nNeuer Text\nmit zwei Zeilen\n' "$pw" | "$cli" add --password-stdin "$tmp/a.qbx" Neu
cp "$tmp/a.qbx" "$tmp/b.qbx"
printf '%s\n%s\n' "$pw" 'Anders-2' | "$cli" passwd --password-stdin "$tmp/b.qbx"
printf '%s\n' "$pw" | "$cli" export --password-stdin "$tmp/a.qbx" -o "$tmp/export.txt"
# A header-less data file: the plain-text form without header text.
printf '[Eins]\r\nText\r\n\r\n[Zwei]\r\n' >"$tmp/klartext.qbx"
printf 'Neu2\n' | "$cli" add "$tmp/klartext.qbx" Zusatz

# Bodies sealed with the fuzz build's cheap keys: behind a real header (its
# verifier does not fit them), behind a header with an empty verifier (the
# header target then opens them), and unbound as earlier builds sealed them.
head -c 1224 "$tmp/a.qbx" >"$tmp/kopf"
python3 - "$tmp/kopf" "$tmp/kopf00" <<'PY'
import sys
h = bytearray(open(sys.argv[1], "rb").read())
h[411:413] = b"00"
h[593:985] = b" " * 392
open(sys.argv[2], "wb").write(h)
PY
QBX_FUZZ_SEAL="$tmp/notizen.txt" QBX_FUZZ_HEADER="$tmp/kopf" "$seal" >"$tmp/billig.qbx" 2>/dev/null
QBX_FUZZ_SEAL="$tmp/notizen.txt" QBX_FUZZ_HEADER="$tmp/kopf00" "$seal" >"$tmp/billig00.qbx" 2>/dev/null
QBX_FUZZ_SEAL="$tmp/notizen.txt" QBX_FUZZ_HEADER="$tmp/kopf00" QBX_FUZZ_UNBOUND=1 "$seal" \
    >"$tmp/billig-alt.qbx" 2>/dev/null

# Damaged files: cut in the header, cut in the envelope head, a flipped body
# byte, a damaged verifier length, out-of-range parameters.
head -c 1000 "$tmp/a.qbx" >"$tmp/kurz-kopf.qbx"
head -c 1260 "$tmp/a.qbx" >"$tmp/kurz-umschlag.qbx"
python3 - "$tmp" <<'PY'
import sys, struct
d = sys.argv[1]
a = bytearray(open(d + "/a.qbx", "rb").read())
x = bytearray(a); x[-5] ^= 0x40; open(d + "/gekippt.qbx", "wb").write(x)
x = bytearray(a); x[411:413] = b"x7"; open(d + "/laenge.qbx", "wb").write(x)
x = bytearray(a); x[990] ^= 0x01; open(d + "/salz-gekippt.qbx", "wb").write(x)
x = bytearray(a); x[1224 + 9:1224 + 17] = struct.pack("<II", 99, 1 << 30); open(d + "/parameter.qbx", "wb").write(x)
c = bytearray(open(d + "/billig00.qbx", "rb").read())
x = bytearray(c); x[1224 + 8] = 7; open(d + "/algorithmus.qbx", "wb").write(x)
PY

# textform: first byte 0 = deciphered body, 1 = plain-text form.
for f in notizen lf bom ansi leer ohne doppelt tmcnf export; do
    { printf '\001'; cat "$tmp/$f.txt"; } >"$out/textform/plain-$f"
done
{ printf '\000'; printf '[Bank]\r\nTermin\r\n[Leer]\r\n'; } >"$out/textform/body-1"
{ printf '\000'; printf 'Kopf\r\n[A]\r\nx\ny\r\n[B]\r'; } >"$out/textform/body-2"
# The committed seeds also keep files of header version 1 (a.qbx, b.qbx as
# earlier builds wrote them); this script makes version 2, as every save now
# writes it (fassung2*.qbx in the committed corpus are such files).
for f in a b klartext billig00 billig-alt kurz-kopf kurz-umschlag gekippt laenge salz-gekippt parameter algorithmus; do
    cp "$tmp/$f.qbx" "$out/header/$f.qbx"
done
for f in a b billig billig00 billig-alt gekippt parameter algorithmus kurz-umschlag; do
    cp "$tmp/$f.qbx" "$out/envelope/$f.qbx"
done
for f in notizen lf bom ansi leer ohne doppelt tmcnf export; do
    cp "$tmp/$f.txt" "$out/import/$f.txt"
done
cp "$tmp/a.qbx" "$out/import/datendatei.qbx"
# clistdin: first byte chooses the reader (0 add, 1 edit, 2 password dialog,
# 3 passwd lines), the rest is standard input.
printf '\000%s\nText\r\nZeile 2\n' "$pw" >"$out/clistdin/add"
printf '\000\nText mit \xc3\xa4\n' >"$out/clistdin/add-ohne-kennwort"
printf '\001%s\n\xef\xbb\xbfText\n' "$pw" >"$out/clistdin/edit-bom"
printf '\001%s\n[Eintrag]\n' "$pw" >"$out/clistdin/edit-klammer"
printf '\002%s\r\npa\xffss\n' "$pw" >"$out/clistdin/dialog"
printf '\003%s\nAnders-2\n' "$pw" >"$out/clistdin/passwd"
printf '\003\n\n' >"$out/clistdin/passwd-leer"
ls -l "$out"/*
