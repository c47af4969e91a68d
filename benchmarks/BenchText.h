// The notes the benchmarks fill their files and lists with: texts of words
// with umlauts and "€" in lines of about 70 characters, CR LF between lines,
// as a user's notes look.
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

inline QString BenchEntryText(QRandomGenerator& rng, int nChars = 500)
{
    static const QStringList vWords = {
        QStringLiteral("Ärger"),   QStringLiteral("über"),   QStringLiteral("Öl"),
        QStringLiteral("Straße"),  QStringLiteral("Grüße"),  QStringLiteral("Maß"),
        QStringLiteral("schön"),   QStringLiteral("Termin"), QStringLiteral("Konto"),
        QStringLiteral("Kennung"), QStringLiteral("Zugang"), QStringLiteral("Montag"),
        QStringLiteral("für"),     QStringLiteral("und"),    QStringLiteral("Bank"),
        QStringLiteral("Notiz"),   QStringLiteral("Nummer"), QStringLiteral("€"),
        QStringLiteral("1234"),    QStringLiteral("Tür"),    QStringLiteral("müde"),
    };
    QString s;
    s.reserve(nChars + 80);
    int nLine = 0;
    while (s.size() < nChars) {
        const QString& w = vWords[rng.bounded(int(vWords.size()))];
        if (nLine > 0 && nLine + w.size() > 70) {
            s += QStringLiteral("\r\n");
            nLine = 0;
        } else if (nLine > 0) {
            s += QLatin1Char(' ');
            ++nLine;
        }
        s += w;
        nLine += int(w.size());
    }
    return s;
}
