#!/usr/bin/env python3
"""The notes the side-by-side benchmarks give both programs.

    gen-notes.py DIR N

writes DIR/notes-1.txt and DIR/notes-N.txt (for `quillbox-cli import`) and
DIR/notes-1.xml and DIR/notes-N.xml (KeePass XML, for `keepassxc-cli import`)
with the same notes: subjects "Eintrag 000001" ..., texts of about 500
characters of German words in lines of about 70; "zielwort" only in the last.
The same N always gives the same bytes.
"""
import base64
import html
import random
import sys

WORDS = ("Termin Montag Konto Überweisung Straße Größe Öl Rechnung Versicherung "
         "Schlüssel Garten Kündigung Ärger Zahnarzt Frühstück Mütze Übergröße Vertrag "
         "Steuer Wohnung Heizung Kühlschrank Fahrrad Geburtstag 5 € 12,50 Nummer").split()


def text(rng):
    lines, line, size = [], [], 0
    while size < 500:
        w = rng.choice(WORDS)
        line.append(w)
        size += len(w) + 1
        if sum(len(x) + 1 for x in line) > 70:
            lines.append(" ".join(line))
            line = []
    if line:
        lines.append(" ".join(line))
    return lines


def write(d, count):
    rng = random.Random(count)
    notes = [("Eintrag %06d" % i, text(rng)) for i in range(1, count + 1)]
    notes[-1][1].append("zielwort")
    with open(f"{d}/notes-{count}.txt", "w", encoding="utf-8", newline="") as f:
        f.write("\r\n\r\n".join("[" + s + "]\r\n" + "\r\n".join(t) for s, t in notes))
    with open(f"{d}/notes-{count}.xml", "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile><Meta>'
                '<Generator>bench</Generator></Meta><Root><Group><Name>Root</Name>\n')
        for i, (s, t) in enumerate(notes):
            f.write('<Entry><UUID>%s</UUID><String><Key>Title</Key><Value>%s</Value></String>'
                    '<String><Key>Notes</Key><Value>%s</Value></String></Entry>\n'
                    % (base64.b64encode(i.to_bytes(16, "big")).decode(),
                       html.escape(s), html.escape("\n".join(t))))
        f.write('</Group></Root></KeePassFile>\n')


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen-notes.py DIR N")
    d, n = sys.argv[1], int(sys.argv[2])
    for count in sorted({1, n}):
        write(d, count)


if __name__ == "__main__":
    main()
