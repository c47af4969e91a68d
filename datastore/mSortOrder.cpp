#include "mSortOrder.h"

#include <QCollator>
#include <QLocale>

namespace qbx {

namespace {

// A collator is costly to open; each thread keeps its own, as one may not be
// shared between threads.
const QCollator& GermanCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

} // namespace

int SubjectCompare(const QString& a, const QString& b)
{
    const int c = GermanCollator().compare(a, b);
    return c != 0 ? c : a.compare(b);
}

cuSubjectKey::cuSubjectKey(const QString& sText)
    : m_sText(sText), m_key(GermanCollator().sortKey(sText))
{
}

} // namespace qbx
