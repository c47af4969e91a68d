/*
 * Splits one line in a single pass, gathering the current word in sWord and storing it at a blank
 * or at the end of the line. Quoted and plain pieces that touch form one word: a'b c'd gives "ab
 * cd". Whether a word is open is told by fInWord, not by the length of sWord. Each error empties
 * vWords, so no caller sees half a line.
 */
#include "mCliWords.h"

bool CliSplitWords(const QString& sLine, QStringList& vWords, QString& sError)
{
    vWords.clear();
    sError.clear();
    QString sWord;
    bool fInWord = false; // also for a word of nothing but quotes: '' is one empty word
    const qsizetype n = sLine.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sLine.at(i);
        if (c == u' ' || c == u'\t') {
            if (fInWord)
                vWords << sWord;
            sWord.clear();
            fInWord = false;
        } else if (c == u'#' && !fInWord) {
            // Inside a word the sign is an ordinary character: "a#b" stays one word.
            break;
        } else if (c == u'\\') {
            if (i + 1 >= n) {
                sError = QStringLiteral("Die Zeile endet mit einem einzelnen '\\'.");
                vWords.clear();
                return false;
            }
            sWord += sLine.at(++i);
            fInWord = true;
        } else if (c == u'\'') {
            const qsizetype iEnd = sLine.indexOf(u'\'', i + 1);
            if (iEnd < 0) {
                sError = QStringLiteral("Ein einfaches Anführungszeichen (') ist nicht "
                                        "geschlossen.");
                vWords.clear();
                return false;
            }
            sWord += QStringView(sLine).mid(i + 1, iEnd - i - 1);
            // Stops on the closing quote; the loop's own step moves past it.
            i = iEnd;
            fInWord = true;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < n && sLine.at(j) != u'"'; ++j) {
                const QChar d = sLine.at(j);
                // Before any other character the backslash is kept, so "a\b" in double quotes
                // stays as typed.
                if (d == u'\\' && j + 1 < n && QStringView(u"\"\\$`").contains(sLine.at(j + 1))) {
                    sWord += sLine.at(++j);
                } else {
                    sWord += d;
                }
            }
            if (j >= n) {
                sError = QStringLiteral("Ein doppeltes Anführungszeichen (\") ist nicht "
                                        "geschlossen.");
                vWords.clear();
                return false;
            }
            i = j;
            fInWord = true;
        } else {
            sWord += c;
            fInWord = true;
        }
    }
    if (fInWord)
        vWords << sWord;
    return true;
}
