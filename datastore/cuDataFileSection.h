// One entry of a data file: its subject line and its text.
#pragma once

#include <QByteArray>
#include <QString>

class cuDataFileSection
{
public:
    // The subject without the brackets of its entry line.
    const QString& Name() const { return m_sName; }
    // Strips one leading "[" and one trailing "]".
    void SetName(const QString& s);
    // The subject exactly as an entry line holds it, for the reader: the
    // subject of "[[x]" is "[x", and stripping it once more would write it
    // back as another subject (or as one the file already has, which then
    // never opens again).
    void SetSubjectAsRead(const QString& s) { m_sName = s; }

    // Lines separated by CR LF. The text is kept as UTF-8, as the data file
    // holds it: half the memory of UTF-16 for most notes, and the reader and
    // the writer take it as it stands. Value() decodes it on every call.
    QString Value() const;
    void SetValue(const QString& s);
    const QByteArray& ValueUtf8() const { return m_aValue; }
    // b must be valid UTF-8 (the reader's bytes are checked once as a whole).
    void SetValueUtf8(QByteArray b);

    // Overwrites subject and text where this entry is their last owner, and
    // empties both (the lock wipes the notes it has sealed).
    void Wipe();

private:
    QString m_sName;
    QByteArray m_aValue;
};
