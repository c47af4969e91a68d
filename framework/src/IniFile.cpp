// Reads a sectioned initialisation file ("[Konfig]" / "Datafile=...").
// Section and key names ignore letter case; only blanks around names and
// values are dropped, and one pair of quotes around a value, as the classic
// profile functions do. The file is never written.
#include "Services.h"
#include "TextCodec.h"

#include <QFile>
#include <QHash>

namespace tmfw {

namespace {

class IniFile final : public IIniFile
{
public:
    void SetFileName(const QString& s) override { m_sFileName = s; }

    void Read(const QString&) override
    {
        m_vSections.clear();
        QFile file(m_sFileName);
        // A missing or unreadable file has no sections: the initialisation
        // file is optional and the caller then looks elsewhere.
        if (m_sFileName.isEmpty() || !file.open(QIODevice::ReadOnly))
            return;
        const QString sText = codec::DecodeText(file.readAll());
        QHash<QString, QString>* pSection = nullptr;
        for (const QString& sRawLine : sText.split(QLatin1Char('\n'))) {
            const QString sLine = sRawLine.trimmed();
            if (sLine.isEmpty() || sLine.startsWith(QLatin1Char(';')) ||
                sLine.startsWith(QLatin1Char('#')))
                continue;
            if (sLine.startsWith(QLatin1Char('['))) {
                const qsizetype iEnd = sLine.indexOf(QLatin1Char(']'));
                if (iEnd < 0) {
                    pSection = nullptr;
                    continue;
                }
                pSection = &m_vSections[Fold(sLine.mid(1, iEnd - 1).trimmed())];
                continue;
            }
            const qsizetype iSep = sLine.indexOf(QLatin1Char('='));
            if (!pSection || iSep <= 0)
                continue;
            const QString sKey = Fold(sLine.left(iSep).trimmed());
            QString sValue = sLine.mid(iSep + 1).trimmed();
            if (sValue.size() >= 2 &&
                (sValue.front() == QLatin1Char('"') || sValue.front() == QLatin1Char('\'')) &&
                sValue.back() == sValue.front())
                sValue = sValue.mid(1, sValue.size() - 2);
            // The first of two equal keys counts, as with the profile functions.
            if (!pSection->contains(sKey))
                pSection->insert(sKey, sValue);
        }
    }

    bool SectionExists(const QString& sSection) const override
    {
        return m_vSections.contains(Fold(sSection));
    }

    bool KeyExists(const QString& sSection, const QString& sKey) const override
    {
        const auto it = m_vSections.constFind(Fold(sSection));
        return it != m_vSections.constEnd() && it->contains(Fold(sKey));
    }

    QString Value(const QString& sSection, const QString& sKey) const override
    {
        const auto it = m_vSections.constFind(Fold(sSection));
        return it == m_vSections.constEnd() ? QString() : it->value(Fold(sKey));
    }

private:
    static QString Fold(const QString& s) { return s.trimmed().toCaseFolded(); }

    QString m_sFileName;
    QHash<QString, QHash<QString, QString>> m_vSections;
};

} // namespace

std::unique_ptr<IIniFile> NewIniFile()
{
    return std::make_unique<IniFile>();
}

} // namespace tmfw
