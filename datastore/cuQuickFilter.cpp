#include "cuQuickFilter.h"

#include "cuDataFileSection.h"

namespace qbx {

cuQuickFilter::cuQuickFilter(const QString& sText)
{
    // Any white space separates words, also a tab or a no-break space pasted in.
    qsizetype i = 0;
    const qsizetype n = sText.size();
    while (i < n) {
        while (i < n && sText[i].isSpace())
            ++i;
        const qsizetype lStart = i;
        while (i < n && !sText[i].isSpace())
            ++i;
        if (i > lStart)
            m_vWords.emplace_back(sText.mid(lStart, i - lStart));
    }
}

QStringList cuQuickFilter::Words() const
{
    QStringList v;
    for (const cuFoldedFinder& w : m_vWords)
        v << w.Text();
    return v;
}

bool cuQuickFilter::Matches(const QString& sName, const QString& sValue) const
{
    for (const cuFoldedFinder& w : m_vWords)
        if (!w.In(sName) && !w.In(sValue))
            return false;
    return true;
}

bool cuQuickFilter::Matches(const cuDataFileSection& entry) const
{
    return Matches(entry.Name(), entry.Value());
}

bool cuQuickFilter::Narrows(const cuQuickFilter& oWider) const
{
    for (const cuFoldedFinder& wWide : oWider.m_vWords) {
        bool fInside = false;
        for (const cuFoldedFinder& w : m_vWords)
            if (wWide.In(w.Text())) {
                fInside = true;
                break;
            }
        if (!fInside)
            return false;
    }
    return true;
}

bool cuQuickFilter::SameAs(const cuQuickFilter& o) const
{
    // Each narrowing the other, the two let exactly the same entries through.
    return Narrows(o) && o.Narrows(*this);
}

} // namespace qbx
