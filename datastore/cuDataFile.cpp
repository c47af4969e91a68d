#include "cuDataFile.h"

#include "cuDataFileBody.h"
#include "cuDataFileHeader.h"
#include "mConst.h"
#include "mDataFileMsg.h"
#include "muFwHlp.h"
#include "tmfw/HugePages.h"
#include "tmfw/SecretBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUtf8StringView>

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

#include <sys/stat.h>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("cuDataFile");
const QString CrLf = QStringLiteral("\r\n");
// The start of an enciphered body (see docs/file-format.md), and where it
// stands in a data file: behind the file header.
const QByteArray EnvelopeMagic("\x89QBXENV\x01", 8);

// The length of the UTF-8 sequence at p (n bytes left), 0 when it is none.
int Utf8SequenceAt(const unsigned char* p, qsizetype n)
{
    const unsigned char c = p[0];
    int lLength = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        lLength = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        lLength = 3;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        lLength = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (n < lLength || p[1] < lo || p[1] > hi)
        return 0;
    for (int k = 2; k < lLength; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return lLength;
}

// A text that is UTF-8 but for a few bytes (one stray byte, a line pasted
// from elsewhere) is no Windows-1252 text: read as one, every umlaut of it
// would silently turn into two wrong characters. It is refused, with the line
// of the first byte that is not UTF-8. A Windows-1252 text, whose umlauts are
// single bytes, is read as before.
void RequireOneEncoding(QByteArrayView bytes, const QString& sFile)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype nUtf8 = 0;
    qsizetype nOther = 0;
    qsizetype iFirstOther = -1;
    for (qsizetype i = 0; i < bytes.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int l = Utf8SequenceAt(p + i, bytes.size() - i);
        if (l > 0) {
            ++nUtf8;
            i += l;
            continue;
        }
        if (iFirstOther < 0)
            iFirstOther = i;
        ++nOther;
        ++i;
    }
    if (nOther == 0 || nUtf8 <= nOther)
        return;
    const qsizetype lLine = bytes.first(iFirstOther).count('\n') + 1;
    throw FwError(ErrInvalidCall,
                  QStringLiteral("Die Datei '%1' ist in UTF-8 geschrieben, aber Zeile %2 enthält "
                                 "Bytes, die kein UTF-8 sind. Als Windows-1252 gelesen, würden "
                                 "alle Umlaute der Datei falsch. Speichern Sie die Datei in einem "
                                 "Editor als UTF-8 und lesen Sie sie erneut ein.")
                      .arg(sFile)
                      .arg(lLine));
}

std::function<void()>& DoEventsFn()
{
    static std::function<void()> fn;
    return fn;
}

// The parser reads a UTF-16 text or UTF-8 bytes alike: every character it
// looks for ("[", "]", space, CR, LF) is ASCII, and in UTF-8 no byte of a
// longer character has such a value.
qsizetype IndexOf(QStringView s, char16_t c, qsizetype iFrom)
{
    return s.indexOf(QChar(c), iFrom);
}
qsizetype IndexOf(QByteArrayView s, char16_t c, qsizetype iFrom)
{
    return s.indexOf(char(c), iFrom);
}

QString ToText(QStringView s)
{
    return s.toString();
}
// Exactly the characters: a byte-order mark at the start of an entry's text
// stays one (QString::fromUtf8 would drop it).
QString ToText(QByteArrayView s)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(s);
}

// An entry's text as its entry keeps it: UTF-8. The reader's bytes are valid
// UTF-8 already and are taken as they stand.
QByteArray ToBytes(QStringView s)
{
    // As SetValue writes it: a lone surrogate becomes U+FFFD.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return utf8.encode(s);
}
QByteArray ToBytes(QByteArrayView s)
{
    return s.toByteArray();
}

// "first" CR LF "second" in one buffer of its own: no copy of a part is
// left behind unwiped.
QByteArray JoinLines(QStringView sFirst, QStringView sSecond)
{
    QString s;
    s.reserve(sFirst.size() + 2 + sSecond.size());
    s.append(sFirst).append(QStringView(u"\r\n")).append(sSecond);
    QByteArray b = ToBytes(s);
    SecretBytes::WipeString(s);
    return b;
}
QByteArray JoinLines(QByteArrayView sFirst, QByteArrayView sSecond)
{
    QByteArray b;
    b.reserve(sFirst.size() + 2 + sSecond.size());
    b.append(sFirst).append("\r\n", 2).append(sSecond);
    return b;
}

template <class View> View TrimSpaces(View s)
{
    qsizetype i = 0;
    qsizetype n = s.size();
    while (i < n && s[i] == u' ')
        ++i;
    while (n > i && s[n - 1] == u' ')
        --n;
    return s.sliced(i, n - i);
}

template <class View> bool IsSectionLine(View sStripped)
{
    return !sStripped.isEmpty() && sStripped[0] == u'[' && IndexOf(sStripped, u']', 0) >= 0;
}

template <class View> QString SectionName(View sStripped)
{
    View s = sStripped.first(IndexOf(sStripped, u']', 0));
    if (!s.isEmpty() && s[0] == u'[')
        s = s.sliced(1);
    return ToText(s);
}

template <class View> bool IsAllSpaces(View s)
{
    for (const auto c : s)
        if (c != u' ')
            return false;
    return true;
}

// The end of the line that starts at iStart: its CR LF, or the end of the
// text for the last line (so an empty text is one empty line).
template <class View> qsizetype LineEnd(View text, qsizetype iStart)
{
    qsizetype i = iStart;
    while ((i = IndexOf(text, u'\r', i)) >= 0) {
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            return i;
        ++i;
    }
    return text.size();
}

// The start of the last line of the lines in [iFrom, iEnd), iFrom a line start.
template <class View> qsizetype LastLineStart(View text, qsizetype iFrom, qsizetype iEnd)
{
    for (qsizetype i = iEnd - 1; i > iFrom; --i)
        if (text[i] == u'\n' && text[i - 1] == u'\r')
            return i + 1;
    return iFrom;
}

// The start of the first entry line at or after iFrom (a line start), or -1.
// Only the brackets are visited, not every line: entry texts hold none, so a
// text of 100,000 entries is crossed in one search per entry.
template <class View> qsizetype FindEntryLine(View text, qsizetype iFrom)
{
    qsizetype i = iFrom;
    while ((i = IndexOf(text, u'[', i)) >= 0) {
        qsizetype iStart = i;
        while (iStart > iFrom && text[iStart - 1] == u' ')
            --iStart;
        const bool fLineStart = iStart == iFrom || (iStart >= 2 && text[iStart - 2] == u'\r' &&
                                                    text[iStart - 1] == u'\n');
        if (fLineStart) {
            const qsizetype iEnd = LineEnd(text, i);
            if (IndexOf(text.sliced(i, iEnd - i), u']', 0) >= 0)
                return iStart;
            i = iEnd;
        } else {
            ++i;
        }
    }
    return -1;
}

// An LF that is not part of a CR LF pair, or with fLoneCR also such a CR.
template <class View> bool HasLoneBreak(View s, bool fLoneCR)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = s[i];
        if (c == u'\r') {
            if (i + 1 < n && s[i + 1] == u'\n')
                ++i;
            else if (fLoneCR)
                return true;
        } else if (c == u'\n') {
            return true;
        }
    }
    return false;
}

// Text from editors that end lines with LF alone (Linux), or with CR alone
// (old Macintosh files: fLoneCR): every such line break becomes CR LF, so no
// line is run into the one before it.
template <class View> auto LoneBreaksToCrLf(View s, bool fLoneCR)
{
    constexpr bool fBytes = std::is_same_v<View, QByteArrayView>;
    std::conditional_t<fBytes, QByteArray, QString> sOut;
    const qsizetype n = s.size();
    // Reserved exactly: a buffer outgrown would be freed with a part of the
    // notes in it.
    qsizetype nLone = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
            ++i;
        else if (s[i] == u'\n' || (s[i] == u'\r' && fLoneCR))
            ++nLone;
    }
    sOut.reserve(n + nLone);
    qsizetype iFrom = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = s[i];
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') {
            ++i;
        } else if (c == u'\n' || (c == u'\r' && fLoneCR)) {
            sOut.append(s.sliced(iFrom, i - iFrom));
            if constexpr (fBytes)
                sOut.append("\r\n", 2);
            else
                sOut.append(CrLf);
            iFrom = i + 1;
        }
    }
    sOut.append(s.sliced(iFrom));
    return sOut;
}

// What stands after the first "]" of an entry line ("[Bank] PIN 1234"): a
// text the user wrote there, kept as the first line of the entry's text.
// The blanks that separate it from the bracket are dropped.
template <class View> View TextAfterSubject(View sStripped)
{
    View s = sStripped.sliced(IndexOf(sStripped, u']', 0) + 1);
    while (!s.isEmpty() && s[0] == u' ')
        s = s.sliced(1);
    return s;
}

} // namespace

const QString& cuDataFile::EnvelopeMark()
{
    static const QString s = QStringLiteral("****TMCNF****");
    return s;
}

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

// The header text may be a note of its own: it goes overwritten.
cuDataFile::~cuDataFile()
{
    SecretBytes::WipeString(m_sHeader);
}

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
    m_lEntriesRead = 0;
}

void cuDataFile::AddEntry(const QString& sSubject, QByteArray aValue)
{
    if (m_pSink) {
        m_pSink->AddEntry(sSubject, std::move(aValue));
    } else {
        cuDataFileSection& entry = m_pSections->Add(sSubject);
        entry.SetSubjectAsRead(sSubject);
        if (!aValue.isEmpty())
            entry.SetValueUtf8(std::move(aValue));
    }
    ++m_lEntriesRead;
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

cuDataFileSections& cuDataFile::BufferReadUtf8(QByteArrayView bytes)
{
    try {
        X_ReadBytes(bytes);
        return *m_pSections;
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("BufferRead"));
    }
}

cuDataFileSections& cuDataFile::BufferReadUtf8(QByteArrayView bytes, bool fPlainForm)
{
    const bool fOwn = std::exchange(m_fOnSaveInsertCR, fPlainForm);
    try {
        X_ReadBytes(bytes);
    } catch (...) {
        m_fOnSaveInsertCR = fOwn;
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("BufferRead"));
    }
    m_fOnSaveInsertCR = fOwn;
    return *m_pSections;
}

void cuDataFile::X_ReadBytes(QByteArrayView bytes, QByteArray* pOwned)
{
    // Valid UTF-8 is parsed as it stands; a plain text with lone line breaks
    // gets them mended on its bytes first. Anything else is Windows-1252,
    // read as its UTF-8.
    QByteArrayView view = bytes;
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    if (QUtf8StringView(view).isValidUtf8()) {
        const bool fLoneCR = view.indexOf(QByteArrayView("\r\n")) < 0;
        if (!m_fOnSaveInsertCR || !HasLoneBreak(view, fLoneCR)) {
            X_ReadUtf8(view);
            return;
        }
        QByteArray converted = LoneBreaksToCrLf(view, fLoneCR);
        // The bytes as read are not needed beside their mended copy and
        // the entries.
        if (pOwned) {
            SecretBytes::WipeBytes(*pOwned);
            *pOwned = QByteArray();
        }
        const WipeOnExit wipe(converted);
        X_ReadUtf8(converted);
        return;
    }
    QByteArray utf8 =
        fwStringTools().AnsiToUtf8(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (pOwned) {
        SecretBytes::WipeBytes(*pOwned);
        *pOwned = QByteArray();
    }
    const WipeOnExit wipe(utf8);
    X_ReadBytes(utf8, &utf8);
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

void cuDataFile::FileReadInto(const QString& sFileName, IEntrySink& sink)
{
    m_pSink = &sink;
    try {
        if (!sFileName.isEmpty())
            m_sFileName = sFileName;
        X_FileRead(nullptr);
    } catch (...) {
        m_pSink = nullptr;
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("FileRead"));
    }
    m_pSink = nullptr;
}

void cuDataFile::X_FileRead(const QString* pText)
{
    try {
        CreateSections();

        if (!pText) {
            IStringTools& st = fwStringTools();
            if (!st.FileExists(m_sFileName)) {
                // A folder or a chain of links that never ends is there, but
                // no file: the file layer names what it is.
                const QFileInfo fi(m_sFileName);
                struct stat lst
                {
                };
                if (fi.isDir() || (fi.isSymLink() &&
                                   ::stat(QFile::encodeName(m_sFileName).constData(), &lst) != 0 &&
                                   errno == ELOOP))
                    (void)st.ReadTextFile(m_sFileName);
                qbx::DataFileRaise(*m_pErrors, -1153, {}, {}, {m_sFileName});
            }
            DoEvents();
            QByteArray bytes = st.ReadTextFile(m_sFileName);
            const WipeOnExit wipe(bytes);
            // A data file with header or a bare envelope taken for a text would
            // come in as a few entries of cipher noise, and saving them back as
            // text would destroy the file.
            if (bytes.startsWith(EnvelopeMagic) ||
                QByteArrayView(bytes)
                    .sliced(qMin<qsizetype>(cuDataFileHeader::Length, bytes.size()))
                    .startsWith(EnvelopeMagic))
                qbx::DataFileRaise(*m_pErrors, -1161, {}, {});
            RequireOneEncoding(bytes, m_sFileName);
            // Parsed from the bytes themselves where it can be: a large
            // import then never holds a decoded copy of the whole beside
            // its entries.
            X_ReadBytes(bytes, &bytes);
            return;
        }
        QStringView text = *pText;

        if (text.startsWith(QChar(0xFEFF)))
            text = text.sliced(1);
        if (text.startsWith(EnvelopeMark(), Qt::CaseInsensitive))
            qbx::DataFileRaise(*m_pErrors, -1161, {}, {});
        // The text itself is never trimmed: spaces at the start of the first
        // line and the end of the last belong to entry texts.
        if (IsAllSpaces(text))
            qbx::DataFileRaise(*m_pErrors, -1157, {}, {}, {m_sFileName});

        DoEvents();
        QString sConverted;
        // A CR alone ends a line only in a text without any CR LF (an old
        // Macintosh file); beside CR LF line breaks it is a character of an
        // entry's text, which a save writes back as it was.
        const bool fLoneCR = !text.contains(QStringView(u"\r\n"));
        if (m_fOnSaveInsertCR && HasLoneBreak(text, fLoneCR)) {
            sConverted = LoneBreaksToCrLf(text, fLoneCR);
            text = sConverted;
        }

        DoEvents();
        ParseText(text);
        if (m_lEntriesRead == 0)
            qbx::DataFileRaise(*m_pErrors, -1156, {}, {}, {m_sFileName});
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("X_FileRead"));
    }
}

// X_FileRead of valid UTF-8 bytes (a byte-order mark already dropped),
// parsed as they are: no text of the whole in between.
void cuDataFile::X_ReadUtf8(QByteArrayView text)
{
    try {
        CreateSections();
        // Two more marks, as the text reader drops them: the UTF-8 decoder
        // drops one of its own, and the reader one after decoding.
        for (int i = 0; i < 2 && text.startsWith("\xEF\xBB\xBF"); ++i)
            text = text.sliced(3);
        if (text.size() >= EnvelopeMark().size() &&
            QString::fromLatin1(text.first(EnvelopeMark().size()))
                    .compare(EnvelopeMark(), Qt::CaseInsensitive) == 0)
            qbx::DataFileRaise(*m_pErrors, -1161, {}, {});
        if (IsAllSpaces(text))
            qbx::DataFileRaise(*m_pErrors, -1157, {}, {}, {m_sFileName});
        DoEvents();
        DoEvents();
        ParseText(text);
        if (m_lEntriesRead == 0)
            qbx::DataFileRaise(*m_pErrors, -1156, {}, {}, {m_sFileName});
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("X_FileRead"));
    }
}

// ParseHeader and ArraySections of the text form: the lines before the first
// entry line make the header text; each entry line starts an entry whose text
// is the lines up to the next entry line, taken from the text as they stand.
template <class View> void cuDataFile::ParseText(View text)
{
    qsizetype iFirstEntry = -1;

    // ParseHeader: a failure in it is skipped, the header then stays as far as
    // it got.
    {
        QStringList vHeaderLines;
        try {
            qsizetype iStart = 0;
            for (qint64 k = 0;; ++k) {
                if (k % 100 == 0)
                    DoEvents();
                const qsizetype iEnd = LineEnd(text, iStart);
                const View sLine = TrimSpaces(text.sliced(iStart, iEnd - iStart));
                if (IsSectionLine(sLine)) {
                    iFirstEntry = iStart;
                    break;
                }
                vHeaderLines.append(ToText(sLine));
                if (iEnd >= text.size())
                    break;
                iStart = iEnd + 2;
            }
        } catch (...) {
        }
        // The separator line the writer puts between header and first entry.
        if (m_fOnSaveInsertCR && iFirstEntry >= 0 && !vHeaderLines.isEmpty() &&
            vHeaderLines.last().isEmpty())
            vHeaderLines.removeLast();
        QString sHeader;
        for (const QString& s : std::as_const(vHeaderLines)) {
            if (sHeader.isEmpty())
                sHeader = s;
            else
                sHeader += CrLf + s;
        }
        for (QString& s : vHeaderLines)
            SecretBytes::WipeString(s);
        SecretBytes::WipeString(m_sHeader);
        m_sHeader = sHeader;
    }
    if (iFirstEntry < 0)
        return;
    if (m_pSink)
        m_pSink->SetHeader(m_sHeader);

    // ArraySections.
    try {
        qint64 nEntries = 0;
        for (qsizetype iLine = iFirstEntry; iLine >= 0;) {
            if (nEntries++ % 100 == 0)
                DoEvents();
            const qsizetype iLineEnd = LineEnd(text, iLine);
            const View sEntryLine = TrimSpaces(text.sliced(iLine, iLineEnd - iLine));
            const QString sSubject = SectionName(sEntryLine);
            const View sAfter = TextAfterSubject(sEntryLine);
            // "[A][B] x": what follows is an entry line of its own, as a save
            // writes it back; kept as text, it would read as one next time.
            if (IsSectionLine(sAfter)) {
                AddEntry(sSubject, QByteArray());
                iLine = sAfter.data() - text.data();
                continue;
            }
            if (iLineEnd >= text.size()) {
                // The entry line is the last line: an empty text.
                AddEntry(sSubject, sAfter.isEmpty() ? QByteArray() : ToBytes(sAfter));
                break;
            }

            const qsizetype iTextStart = iLineEnd + 2;
            const qsizetype iNext = FindEntryLine(text, iTextStart);
            qsizetype iTextEnd = text.size();
            if (iNext >= 0) {
                iTextEnd = qMax(iTextStart, iNext - 2);
                // The writer's separator line before an entry line is not part
                // of a text.
                if (m_fOnSaveInsertCR && iNext > iTextStart) {
                    const qsizetype iLast = LastLineStart(text, iTextStart, iTextEnd);
                    if (IsAllSpaces(text.sliced(iLast, iTextEnd - iLast)))
                        iTextEnd = iLast == iTextStart ? iTextStart : iLast - 2;
                }
            }
            QByteArray aValue;
            if (!sAfter.isEmpty()) {
                aValue = iTextEnd > iTextStart
                             ? JoinLines(sAfter, text.sliced(iTextStart, iTextEnd - iTextStart))
                             : ToBytes(sAfter);
            } else if (iTextEnd > iTextStart) {
                aValue = ToBytes(text.sliced(iTextStart, iTextEnd - iTextStart));
            }
            AddEntry(sSubject, std::move(aValue));
            iLine = iNext;
        }
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("ArraySections"));
    }
}

QString cuDataFile::GetText()
{
    try {
        QByteArray bytes = GetTextUtf8();
        // Exactly the characters: a byte-order mark at the start stays one.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        const WipeOnExit wipe(bytes);
        return utf8.decode(bytes);
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("GetText"));
    }
}

QByteArray cuDataFile::GetTextUtf8()
{
    return GetTextUtf8(m_fOnSaveInsertCR);
}

QByteArray cuDataFile::GetTextUtf8(bool fPlainForm)
{
    try {
        const cuDataFileSections& sections = Sections();
        // Room for the worst case of the subjects (pages never written are
        // never touched), the texts as they stand, and room behind for the
        // data file's header and the envelope's head and tag, so that the
        // text is sealed in place.
        qsizetype nChars = m_sHeader.size() + 6;
        qsizetype nValues = 0;
        for (const cuDataFileSection& e : sections) {
            nChars += e.Name().size() + 8;
            nValues += e.ValueUtf8().size();
        }
        cuDataFileBody body(3 * nChars + nValues, cuDataFileHeader::Length + 4096, fPlainForm,
                            m_pErrors.get());
        body.SetHeader(m_sHeader);
        for (const cuDataFileSection& e : sections)
            body.Append(e.Name(), e.ValueUtf8());
        return body.Take();
    } catch (...) {
        qbx::DataFileRaise(*m_pErrors, 0, ClassName, QStringLiteral("GetText"));
    }
}
