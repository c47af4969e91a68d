#include "cuDataFileSection.h"

#include "tmfw/SecretBytes.h"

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

void cuDataFileSection::Wipe()
{
    tmfw::SecretBytes::WipeString(m_sName);
    tmfw::SecretBytes::WipeString(m_sValue);
}
