#!/usr/bin/env python3
"""Notes of varied lengths for the side-by-side benchmarks.

    gen-varied.py DIR N

writes the same four files as gen-notes.py (DIR/notes-1.txt, DIR/notes-N.txt,
DIR/notes-1.xml, DIR/notes-N.xml) and keeps its contract (subjects
"Eintrag 000001" ..., "zielwort" only in the last text), but the texts vary:
most a line or a few, some a page, one in 500 about 50 KB; words with
umlauts, ß and €, lines of 20 to 120 characters, now and then an empty line.
The same N always gives the same bytes.
"""
import base64
import html
import random
import sys

WORDS = ("Grüße Änderung Öffnungszeiten Übermorgen Straßenbahn Führerschein Größe "
         "Kündigungsfrist Zählerstand Bürgeramt Müll Schlüsseldienst Fußball Käse "
         "Überweisung Rückruf Gebühr Steuererklärung Ärztin Hausmeister 3,50 € "
         "IBAN DE12 5001 0517 0648 4898 90 Passwort Zugangsdaten Notiz Termin "
         "am um bis für mit und oder nicht noch schon".split())


def length(rng):
    r = rng.random()
    if r < 0.002:
        return 50_000
    if r < 0.05:
        return rng.randint(2_000, 6_000)
    if r < 0.40:
        return rng.randint(10, 80)
    return rng.randint(100, 1_200)


def text(rng):
    want = length(rng)
    lines, size = [], 0
    while size < want:
        if rng.random() < 0.05:
            lines.append("")
            continue
        width = rng.randint(20, 120)
        line = []
        while sum(len(w) + 1 for w in line) < width:
            line.append(rng.choice(WORDS))
        lines.append(" ".join(line))
        size += len(lines[-1]) + 2
    return lines or ["leer"]


def write(d, count):
    rng = random.Random(count * 7 + 1)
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
        sys.exit("usage: gen-varied.py DIR N")
    d, n = sys.argv[1], int(sys.argv[2])
    for count in sorted({1, n}):
        write(d, count)


if __name__ == "__main__":
    main()
