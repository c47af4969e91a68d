// The text form of a data file's entries, written entry by entry into one
// UTF-8 buffer: what a save seals and what an export writes (cuDataFile's
// layout: the header text, then per entry its entry line and its text, CR LF
// between, with fSeparate an empty line more before every entry line).
//
// As a reader's sink (cuDataFile::FileReadInto) it takes the entries a text
// holds straight into the body, without a collection of entries in memory:
// a large import then holds the text it reads, the body and a small index of
// the subjects, nothing per entry besides. The index keeps subjects unique
// without regard to letter case, as cuDataFileSections does.
//
// The buffer keeps lRoom bytes free behind the text (for sealing it in
// place) and grows when the text outgrows it; a buffer given up is wiped
// first, and the destructor wipes what was not taken.
#pragma once

#include "cuDataFile.h"

#include "tmfw/Framework.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <cstring>

#include <vector>

class cuDataFileBody : public IEntrySink
{
public:
    // lExpected: bytes of text expected (a guess is fine; an exact bound
    // never grows).
    cuDataFileBody(qsizetype lExpected, qsizetype lRoom, bool fSeparate,
                   tmfw::IErrorService* pErrors = nullptr);
    ~cuDataFileBody() override;
    cuDataFileBody(const cuDataFileBody&) = delete;
    cuDataFileBody& operator=(const cuDataFileBody&) = delete;

    // The lines before the first entry; written before any entry.
    void SetHeader(const QString& sHeader) override;
    // An entry as it stands, without a check of its subject.
    void Append(QStringView sSubject, QByteArrayView aValue);
    // An entry of a text being read: 1166 when its subject is taken (case
    // ignored), and nothing is written then. The value is wiped once copied.
    void AddEntry(const QString& sSubject, QByteArray aValue) override;
    // Bytes of text written so far.
    qsizetype Size() const { return m_lSize; }

    // The text, with the room behind it; the body is empty afterwards.
    QByteArray Take();

private:
    struct Slot
    {
        quint32 lHash = 0;
        quint32 lSubject = 0; // offset of the subject in the buffer + 1; 0: free
    };
    void Reserve(qsizetype lMore);
    void Put(const char* p, qsizetype n)
    {
        memcpy(m_text.data() + m_lSize, p, size_t(n));
        m_lSize += n;
    }
    void PutCrLf() { Put("\r\n", 2); }
    // As SetValue writes a text: a lone surrogate becomes U+FFFD.
    void PutUtf8(QStringView s)
    {
        m_lSize = m_utf8.appendToBuffer(m_text.data() + m_lSize, s) - m_text.constData();
    }
    bool SubjectTaken(const QString& sSubject, quint32 lHash) const;
    void Index(quint32 lHash, quint32 lSubject);
    tmfw::IErrorService& Errors() const;

    tmfw::IErrorService* m_pErrors = nullptr;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray m_text;
    qsizetype m_lSize = 0;
    qsizetype m_lRoom = 0;
    bool m_fSeparate = false;
    std::vector<Slot> m_vIndex; // open addressing, at most half full
    qsizetype m_lIndexed = 0;
};
