// What the user typed in the list, matched against the start of subject lines
// the way the list sorts them: German collation at its first level only, so
// "o" finds "Öffnungszeiten", "a" finds "Ärger", "ss" finds "ß" and letter
// case counts for nothing. A plain startsWith would send "o" past every Ö,
// which the list shows among the O lines.
#pragma once

#include <QByteArray>
#include <QString>

class cuSubjectPrefix
{
public:
    explicit cuSubjectPrefix(const QString& sTyped);

    // True when sSubject begins with the typed text, as the collation sees it.
    bool StartOf(const QString& sSubject) const;

private:
    // The typed text's weights; a subject matches when its own weights begin
    // with these bytes.
    QByteArray m_key;
    QString m_sTyped;
};
