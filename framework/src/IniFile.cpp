// Reads a sectioned initialisation file ("[Konfig]" / "Datafile=...").
// Section and key names ignore letter case; only blanks around names and
// values are dropped, and one pair of quotes around a value, as the classic
// profile functions do. The file is never written.
#include "Services.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace tmfw {

namespace {

// Windows-1252 for the bytes 0x80..0x9F; the rest of the code page equals
// Latin-1. Unassigned bytes keep their control-character code.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// An ini file written with a Windows editor is Windows-1252, a Linux one UTF-8.
QString DecodeIni(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString sText = utf8(bytes);
    if (!utf8.hasError())
        return sText;
    sText.clear();
    sText.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        sText += QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return sText;
}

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
        const QString sText = DecodeIni(file.readAll());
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
