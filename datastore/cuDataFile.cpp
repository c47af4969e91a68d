#include "cuDataFile.h"

#include "mConst.h"
#include "mDataFileMsg.h"
#include "muFwHlp.h"

#include <QCoreApplication>
#include <QStringEncoder>

#include <sodium.h>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("cuDataFile");
const QString CrLf = QStringLiteral("\r\n");
// Marks a text of an enciphered form this class cannot open.
const QString EnvelopeMark = QStringLiteral("****TMCNF****");
// The start of an enciphered body (see docs/file-format.md), and where it
// stands in a data file: behind the 1224-byte header.
const QByteArray EnvelopeMagic("\x89QBXENV\x01", 8);
constexpr qsizetype HeaderSize = 1224;

std::function<void()>& DoEventsFn()
{
    static std::function<void()> fn;
    return fn;
}

QStringView TrimSpaces(QStringView s)
{
    qsizetype i = 0;
    qsizetype n = s.size();
    while (i < n && s[i] == u' ')
        ++i;
    while (n > i && s[n - 1] == u' ')
        --n;
    return s.sliced(i, n - i);
}

bool IsSectionLine(QStringView sStripped)
{
    return !sStripped.isEmpty() && sStripped[0] == u'[' && sStripped.contains(u']');
}

QString SectionName(QStringView sStripped)
{
    QStringView s = sStripped.left(sStripped.indexOf(u']'));
    if (s.startsWith(u'['))
        s = s.sliced(1);
    return s.toString();
}

bool IsAllSpaces(QStringView s)
{
    for (const QChar c : s)
        if (c != u' ')
            return false;
    return true;
}

// Walks the lines of a text split at CR LF; the last line is whatever follows
// the last CR LF, so an empty text is one empty line.
class LineCursor
{
public:
    explicit LineCursor(QStringView text, qsizetype iPos = 0) : m_text(text), m_iPos(iPos) {}

    // The next line as [iStart, iEnd); false after the last one.
    bool Next(qsizetype& iStart, qsizetype& iEnd)
    {
        if (m_fDone)
            return false;
        iStart = m_iPos;
        qsizetype i = m_iPos;
        for (;;) {
            i = m_text.indexOf(u'\r', i);
            if (i < 0) {
                iEnd = m_text.size();
                m_fDone = true;
                return true;
            }
            if (i + 1 < m_text.size() && m_text[i + 1] == u'\n') {
                iEnd = i;
                m_iPos = i + 2;
                return true;
            }
            ++i;
        }
    }

private:
    QStringView m_text;
    qsizetype m_iPos;
    bool m_fDone = false;
};

bool HasLoneLF(QStringView s)
{
    qsizetype i = 0;
    while ((i = s.indexOf(u'\n', i)) >= 0) {
        if (i == 0 || s[i - 1] != u'\r')
            return true;
        ++i;
    }
    return false;
}

// Text from editors that end lines with LF alone: every LF becomes CR LF.
QString LoneLFToCrLf(QStringView s)
{
    QString sOut;
    sOut.reserve(s.size() + s.size() / 16);
    qsizetype iFrom = 0;
    qsizetype i = 0;
    while ((i = s.indexOf(u'\n', i)) >= 0) {
        if (i == 0 || s[i - 1] != u'\r') {
            sOut.append(s.sliced(iFrom, i - iFrom));
            sOut.append(CrLf);
            iFrom = i + 1;
        }
        ++i;
    }
    sOut.append(s.sliced(iFrom));
    return sOut;
}

void WipeBytes(QByteArray& b)
{
    if (!b.isEmpty())
        sodium_memzero(b.data(), size_t(b.size()));
    b.clear();
}

} // namespace

cuDataFile::cuDataFile()
{
    IFramework* pFw = fwApp();
    if (pFw) {
        try {
            m_pErrors = pFw->NewErrorService();
        } catch (...) {
            // Without a service of the framework the plain one below still
            // raises every message; nothing is lost but the framework's sink.
        }
    }
    if (!m_pErrors)
        m_pErrors = qbx::NewPlainErrorService();
    // Configuring the service is best effort: a failed setting changes only how
    // a report looks, never which error is raised.
    try {
        m_pErrors->SetAppTitle(qbx::AppTitle);
        if (QCoreApplication::instance())
            m_pErrors->SetAppPath(QCoreApplication::applicationDirPath());
        m_pErrors->SetReportLevel(2);
        m_pErrors->SetNumberOffset(0);
        m_pErrors->SetReportStyle(3);
        m_pErrors->SetProjectName(qbx::ProjectName);
    } catch (...) {
    }
    qbx::AddDataFileMessages(*m_pErrors);
}

cuDataFile::~cuDataFile() = default;

void cuDataFile::SetDoEvents(std::function<void()> fn)
{
    DoEventsFn() = std::move(fn);
}

void cuDataFile::DoEvents()
{
    if (const auto& fn = DoEventsFn())
        fn();
}

cuDataFileSections& cuDataFile::Sections()
{
    if (!m_pSections)
        CreateSections();
    return *m_pSections;
}

void cuDataFile::CreateSections()
{
    m_pSections.reset();
    m_pSections = std::make_unique<cuDataFileSections>(m_pErrors.get());
}

cuDataFileSections& cuDataFile::BufferRead(const QString& sText)
{
    try {
        X_FileRead(&sText);
        return *m_pSections;
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("BufferRead"));
    }
}

cuDataFileSections& cuDataFile::FileRead(const QString& sFileName)
{
    try {
        if (!sFileName.isEmpty())
            m_sFileName = sFileName;
        X_FileRead(nullptr);
        return *m_pSections;
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("FileRead"));
    }
}

void cuDataFile::X_FileRead(const QString* pText)
{
    try {
        CreateSections();

        QString sFileText;
        QStringView text;
        if (pText) {
            text = *pText;
        } else {
            IFramework* pFw = fwApp();
            if (!pFw)
                throw FwError(ErrCannotCreateObject,
                              QStringLiteral("Das Framework ist nicht verfügbar."));
            IStringTools& st = pFw->Library().StringTools();
            if (!st.FileExists(m_sFileName))
                qbx::DataFileRaise(*m_pErrors, -1153, {}, {}, {m_sFileName});
            DoEvents();
            QByteArray bytes = st.ReadTextFile(m_sFileName);
            // A data file with header or a bare envelope taken for a text would
            // come in as a few entries of cipher noise, and saving them back as
            // text would destroy the file.
            if (bytes.startsWith(EnvelopeMagic) || QByteArrayView(bytes)
                                                       .sliced(qMin(HeaderSize, bytes.size()))
                                                       .startsWith(EnvelopeMagic)) {
                WipeBytes(bytes);
                qbx::DataFileRaise(*m_pErrors, -1161, {}, {});
            }
            sFileText = st.DecodeText(bytes);
            WipeBytes(bytes);
            text = sFileText;
        }

        if (text.startsWith(QChar(0xFEFF)))
            text = text.sliced(1);
        if (text.startsWith(EnvelopeMark, Qt::CaseInsensitive))
            qbx::DataFileRaise(*m_pErrors, -1161, {}, {});
        // The text itself is never trimmed: spaces at the start of the first
        // line and the end of the last belong to entry texts.
        if (IsAllSpaces(text))
            qbx::DataFileRaise(*m_pErrors, -1157, {}, {}, {m_sFileName});

        DoEvents();
        QString sConverted;
        if (m_fOnSaveInsertCR && HasLoneLF(text)) {
            sConverted = LoneLFToCrLf(text);
            text = sConverted;
        }

        DoEvents();
        ParseText(text);
        if (m_pSections->Count() == 0)
            qbx::DataFileRaise(*m_pErrors, -1156, {}, {}, {m_sFileName});
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("X_FileRead"));
    }
}

// ParseHeader and ArraySections of the text form in one pass over the lines:
// the lines before the first entry line make the header text, each entry line
// starts an entry whose text is the lines up to the next entry line, taken
// from the text as they stand.
void cuDataFile::ParseText(QStringView text)
{
    LineCursor lines(text);
    qsizetype iStart = 0;
    qsizetype iEnd = 0;
    qint64 k = 0;
    bool fHaveLine = false;

    // ParseHeader: a failure in it is skipped, the header then stays as far as
    // it got.
    {
        QStringList vHeaderLines;
        try {
            while ((fHaveLine = lines.Next(iStart, iEnd))) {
                if (k++ % 100 == 0)
                    DoEvents();
                const QStringView sLine = TrimSpaces(text.sliced(iStart, iEnd - iStart));
                if (IsSectionLine(sLine))
                    break;
                vHeaderLines.append(sLine.toString());
            }
        } catch (...) {
        }
        // The separator line the writer puts between header and first entry.
        if (m_fOnSaveInsertCR && fHaveLine && !vHeaderLines.isEmpty() &&
            vHeaderLines.last().isEmpty())
            vHeaderLines.removeLast();
        QString sHeader;
        for (const QString& s : std::as_const(vHeaderLines)) {
            if (sHeader.isEmpty())
                sHeader = s;
            else
                sHeader += CrLf + s;
        }
        m_sHeader = sHeader;
    }
    if (!fHaveLine)
        return;

    // ArraySections.
    try {
        DoEvents();
        cuDataFileSection* pCurrent = nullptr;
        qsizetype iTextStart = 0;
        qsizetype iLastStart = 0;
        qsizetype iLastEnd = 0;
        qint64 nTextLines = 0;
        bool fLastBlank = false;

        // Gives the entry before an entry line (or the last one) its text. The
        // writer's separator line before an entry line is not part of a text.
        auto finish = [&](bool fEntryLineFollows) {
            if (!pCurrent || nTextLines == 0)
                return;
            qsizetype iTextEnd = iLastEnd;
            if (fEntryLineFollows && m_fOnSaveInsertCR && fLastBlank)
                iTextEnd = nTextLines == 1 ? iTextStart : iLastStart - 2;
            if (iTextEnd > iTextStart)
                pCurrent->SetValue(text.sliced(iTextStart, iTextEnd - iTextStart).toString());
        };

        do {
            if (k++ % 100 == 0)
                DoEvents();
            const QStringView sLine = TrimSpaces(text.sliced(iStart, iEnd - iStart));
            if (IsSectionLine(sLine)) {
                finish(true);
                pCurrent = &m_pSections->Add(SectionName(sLine));
                nTextLines = 0;
            } else {
                if (nTextLines == 0)
                    iTextStart = iStart;
                iLastStart = iStart;
                iLastEnd = iEnd;
                fLastBlank = sLine.isEmpty();
                ++nTextLines;
            }
        } while (lines.Next(iStart, iEnd));
        finish(false);
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("ArraySections"));
    }
}

QString cuDataFile::GetText()
{
    try {
        const cuDataFileSections& sections = Sections();
        const bool fSeparate = m_fOnSaveInsertCR;

        // One allocation for the whole text: 100,000 entries must not cost a
        // reallocation per append.
        qsizetype nSize = m_sHeader.size() + 4;
        for (const cuDataFileSection& e : sections)
            nSize += e.Name().size() + e.Value().size() + 8;
        QString sText;
        sText.reserve(nSize);

        if (!m_sHeader.isEmpty()) {
            sText += m_sHeader;
            if (sections.Count() > 0) {
                sText += CrLf;
                if (fSeparate)
                    sText += CrLf;
            }
        }
        bool fFirst = true;
        for (const cuDataFileSection& e : sections) {
            if (!fFirst) {
                sText += CrLf;
                if (fSeparate)
                    sText += CrLf;
            }
            fFirst = false;
            sText += QLatin1Char('[');
            sText += e.Name();
            sText += QLatin1Char(']');
            sText += CrLf;
            sText += e.Value();
        }
        return sText;
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("GetText"));
    }
}

QByteArray cuDataFile::GetTextUtf8()
{
    try {
        const cuDataFileSections& sections = Sections();
        const bool fSeparate = m_fOnSaveInsertCR;
        const QStringView crlf(u"\r\n");

        // Room for the worst case; pages never written are never touched.
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        qsizetype nChars = m_sHeader.size() + 4;
        for (const cuDataFileSection& e : sections)
            nChars += e.Name().size() + e.Value().size() + 8;
        QByteArray text(utf8.requiredSpace(nChars), Qt::Uninitialized);
        char* const pStart = text.data();
        char* p = pStart;

        if (!m_sHeader.isEmpty()) {
            p = utf8.appendToBuffer(p, m_sHeader);
            if (sections.Count() > 0) {
                p = utf8.appendToBuffer(p, crlf);
                if (fSeparate)
                    p = utf8.appendToBuffer(p, crlf);
            }
        }
        bool fFirst = true;
        for (const cuDataFileSection& e : sections) {
            if (!fFirst) {
                p = utf8.appendToBuffer(p, crlf);
                if (fSeparate)
                    p = utf8.appendToBuffer(p, crlf);
            }
            fFirst = false;
            *p++ = '[';
            p = utf8.appendToBuffer(p, e.Name());
            *p++ = ']';
            p = utf8.appendToBuffer(p, crlf);
            p = utf8.appendToBuffer(p, e.Value());
        }
        text.truncate(p - pStart);
        return text;
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("GetText"));
    }
}
