#include "cuSubjectPrefix.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <limits>
#include <memory>

namespace {

struct cuCollatorClose
{
    void operator()(UCollator* p) const { ucol_close(p); }
};

// The German collation the list is sorted by, reduced to base letters:
// accents, umlaut dots and letter case are the levels it leaves out.
// Punctuation is not ignored, as in the sort. nullptr when ICU cannot give it.
const UCollator* PrimaryCollator()
{
    static const std::unique_ptr<UCollator, cuCollatorClose> pCollator = [] {
        UErrorCode eStatus = U_ZERO_ERROR;
        UCollator* p = ucol_open("de", &eStatus);
        if (U_FAILURE(eStatus)) {
            ucol_close(p);
            return std::unique_ptr<UCollator, cuCollatorClose>();
        }
        ucol_setStrength(p, UCOL_PRIMARY);
        ucol_setAttribute(p, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &eStatus);
        return std::unique_ptr<UCollator, cuCollatorClose>(p);
    }();
    return pCollator.get();
}

// The first lMax bytes of s's first-level weights. The key is made part by
// part, so a long subject costs only as much as the typed text needs.
QByteArray Weights(const UCollator* pCollator, const QString& s, qsizetype lMax)
{
    UCharIterator it;
    uiter_setString(&it, reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
    uint32_t vState[2] = {0, 0};
    QByteArray key;
    while (key.size() < lMax) {
        char buffer[64];
        const int32_t lWant = int32_t(qMin<qsizetype>(sizeof(buffer), lMax - key.size()));
        UErrorCode eStatus = U_ZERO_ERROR;
        const int32_t lGot = ucol_nextSortKeyPart(
            pCollator, &it, vState, reinterpret_cast<uint8_t*>(buffer), lWant, &eStatus);
        if (U_FAILURE(eStatus) || lGot <= 0)
            break;
        key.append(buffer, lGot);
        if (lGot < lWant)
            break;
    }
    // Bytes 0 and 1 end the first level; nothing after them is a base letter.
    const qsizetype lEnd = key.indexOf('\x01');
    if (lEnd >= 0)
        key.truncate(lEnd);
    const qsizetype lZero = key.indexOf('\0');
    if (lZero >= 0)
        key.truncate(lZero);
    return key;
}

} // namespace

cuSubjectPrefix::cuSubjectPrefix(const QString& sTyped) : m_sTyped(sTyped)
{
    if (const UCollator* pCollator = PrimaryCollator())
        m_key = Weights(pCollator, sTyped, std::numeric_limits<int32_t>::max());
}

bool cuSubjectPrefix::StartOf(const QString& sSubject) const
{
    const UCollator* pCollator = PrimaryCollator();
    // Without the collation the jump still finds the lines that begin with
    // exactly these letters, case ignored.
    if (!pCollator)
        return sSubject.startsWith(m_sTyped, Qt::CaseInsensitive);
    return m_key.isEmpty() || Weights(pCollator, sSubject, m_key.size()) == m_key;
}
