// One entry of a data file: its subject line and its text.
#pragma once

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

    // Lines separated by CR LF.
    const QString& Value() const { return m_sValue; }
    void SetValue(const QString& s) { m_sValue = s; }

    // Overwrites subject and text where this entry is their last owner, and
    // empties both (the lock wipes the notes it has sealed).
    void Wipe();

private:
    QString m_sName;
    QString m_sValue;
};
