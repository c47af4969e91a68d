#include "cuDataFileSection.h"

#include "tmfw/SecretBytes.h"

#include <QStringDecoder>
#include <QStringEncoder>

void cuDataFileSection::SetName(const QString& s)
{
    // Same as StringTools.StripEnclosure(s, "[]"), done here because the reader
    // calls it once per entry and must not depend on the framework being loaded.
    qsizetype iFirst = 0;
    qsizetype iEnd = s.size();
    if (iEnd > 0 && s[0] == QLatin1Char('['))
        iFirst = 1;
    if (iEnd > iFirst && s[iEnd - 1] == QLatin1Char(']'))
        --iEnd;
    m_sName = (iFirst == 0 && iEnd == s.size()) ? s : s.mid(iFirst, iEnd - iFirst);
}

QString cuDataFileSection::Value() const
{
    // Exactly the characters: a byte-order mark at the start of the text stays
    // one (QString::fromUtf8 would drop it).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                  QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(m_aValue);
}

void cuDataFileSection::SetValue(const QString& s)
{
    // Without a byte-order mark of the encoder's own.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray b = utf8.encode(s);
    tmfw::SecretBytes::WipeBytes(m_aValue);
    m_aValue = std::move(b);
}

void cuDataFileSection::SetValueUtf8(QByteArray b)
{
    tmfw::SecretBytes::WipeBytes(m_aValue);
    m_aValue = std::move(b);
}

void cuDataFileSection::Wipe()
{
    tmfw::SecretBytes::WipeString(m_sName);
    tmfw::SecretBytes::WipeBytes(m_aValue);
}
