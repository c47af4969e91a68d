#include "cuDataFileBody.h"

#include "cuDataFileSections.h"
#include "mDataFileMsg.h"

#include "tmfw/HugePages.h"
#include "tmfw/SecretBytes.h"

#include <QStringDecoder>

#include <sodium.h>

#include <cstring>
#include <limits>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("cuDataFileBody");

// A header text that begins with a byte-order mark or the envelope mark
// would make the written text one the reader takes otherwise: it drops the
// first and refuses the second, so the saved file would lose the mark or
// never open again. An empty line in front, which the reader drops, keeps it.
bool HeaderNeedsLeadingLine(const QString& sHeader)
{
    return sHeader.startsWith(QChar(0xFEFF)) ||
           sHeader.startsWith(cuDataFile::EnvelopeMark(), Qt::CaseInsensitive);
}

} // namespace

cuDataFileBody::cuDataFileBody(qsizetype lExpected, qsizetype lRoom, bool fSeparate,
                               IErrorService* pErrors)
    : m_pErrors(pErrors), m_lRoom(lRoom), m_fSeparate(fSeparate)
{
    const qsizetype n = qMax<qsizetype>(lExpected, 0) + m_lRoom;
    m_text = QByteArray(n, Qt::Uninitialized);
    // Pages never written are never touched; those written go into huge
    // pages when the buffer is large.
    AdviseHugePages(m_text.data(), size_t(n));
}

cuDataFileBody::~cuDataFileBody()
{
    if (m_lSize > 0)
        sodium_memzero(m_text.data(), size_t(m_lSize));
}

IErrorService& cuDataFileBody::Errors() const
{
    return m_pErrors ? *m_pErrors : qbx::PlainDataFileErrors();
}

// Room for lMore bytes of text and the room behind them. A buffer outgrown
// moves once into one of twice the size; what it held is wiped.
void cuDataFileBody::Reserve(qsizetype lMore)
{
    const qsizetype lNeeded = m_lSize + lMore + m_lRoom;
    if (lNeeded <= m_text.size())
        return;
    const qsizetype n = qMax(lNeeded, 2 * m_text.size());
    QByteArray bigger(n, Qt::Uninitialized);
    AdviseHugePages(bigger.data(), size_t(n));
    memcpy(bigger.data(), m_text.constData(), size_t(m_lSize));
    sodium_memzero(m_text.data(), size_t(m_lSize));
    m_text.swap(bigger);
}

void cuDataFileBody::SetHeader(const QString& sHeader)
{
    if (sHeader.isEmpty())
        return;
    Reserve(2 + 3 * sHeader.size());
    if (HeaderNeedsLeadingLine(sHeader))
        PutCrLf();
    PutUtf8(sHeader);
}

void cuDataFileBody::Append(QStringView sSubject, QByteArrayView aValue)
{
    // Separator, "[", subject, "]", CR LF, the text.
    Reserve(8 + 3 * sSubject.size() + aValue.size());
    if (m_lSize > 0) {
        PutCrLf();
        if (m_fSeparate)
            PutCrLf();
    }
    Put("[", 1);
    PutUtf8(sSubject);
    Put("]", 1);
    PutCrLf();
    if (!aValue.isEmpty())
        Put(aValue.data(), aValue.size());
}

void cuDataFileBody::AddEntry(const QString& sSubject, QByteArray aValue)
{
    const WipeOnExit wipe(aValue);
    try {
        const auto lHash = quint32(cuDataFileSections::KeyHash(sSubject));
        if (SubjectTaken(sSubject, lHash))
            qbx::DataFileRaise(Errors(), -1166, {}, {}, {sSubject});
        // Where the subject will stand: behind the separator and the "[".
        qsizetype lSubject = m_lSize + 1;
        if (m_lSize > 0)
            lSubject += m_fSeparate ? 4 : 2;
        if (lSubject >= qsizetype(std::numeric_limits<quint32>::max()))
            throw FwError(ErrOverflow, QStringLiteral("Der Text ist zu groß für eine Datendatei."));
        Append(sSubject, aValue);
        Index(lHash, quint32(lSubject + 1));
    } catch (...) {
        qbx::DataFileRaise(Errors(), 0, ClassName, QStringLiteral("AddEntry"));
    }
}

// Subjects read from a text hold no "]": one stands in the buffer up to the
// first "]" behind it.
bool cuDataFileBody::SubjectTaken(const QString& sSubject, quint32 lHash) const
{
    if (m_vIndex.empty())
        return false;
    const size_t lMask = m_vIndex.size() - 1;
    for (size_t i = lHash & lMask;; i = (i + 1) & lMask) {
        const Slot& slot = m_vIndex[i];
        if (slot.lSubject == 0)
            return false;
        if (slot.lHash != lHash)
            continue;
        const char* p = m_text.constData() + slot.lSubject - 1;
        const auto* pEnd =
            static_cast<const char*>(memchr(p, ']', size_t(m_lSize - (slot.lSubject - 1))));
        const qsizetype n = pEnd ? pEnd - p : m_lSize - (slot.lSubject - 1);
        // Decoded character for character: fromUtf8 would drop a leading
        // byte-order mark, and "\uFEFFBank" would never meet its twin.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        if (cuDataFileSections::SameSubject(QString(utf8.decode(QByteArrayView(p, n))), sSubject))
            return true;
    }
}

void cuDataFileBody::Index(quint32 lHash, quint32 lSubject)
{
    if (2 * (m_lIndexed + 1) > qsizetype(m_vIndex.size())) {
        std::vector<Slot> vOld;
        vOld.swap(m_vIndex);
        m_vIndex.assign(qMax<size_t>(64, 2 * vOld.size()), Slot());
        m_lIndexed = 0;
        for (const Slot& s : vOld)
            if (s.lSubject != 0)
                Index(s.lHash, s.lSubject);
    }
    const size_t lMask = m_vIndex.size() - 1;
    size_t i = lHash & lMask;
    while (m_vIndex[i].lSubject != 0)
        i = (i + 1) & lMask;
    m_vIndex[i] = Slot{lHash, lSubject};
    ++m_lIndexed;
}

QByteArray cuDataFileBody::Take()
{
    QByteArray text;
    text.swap(m_text);
    text.truncate(m_lSize);
    m_lSize = 0;
    m_vIndex.clear();
    m_lIndexed = 0;
    return text;
}
