// One data file in memory: the entries, the header text (the lines before the
// first entry) and the text form that both are read from and written to.
//
// The text form: lines separated by CR LF, no terminator after the last line;
// the header text, then per entry its entry line "[" Name "]" and the lines of
// its Value (an empty Value is one empty line). Reading keeps every text line
// exactly as it stands; only the recognition of entry lines and the header
// lines strip spaces.
//
// OnSaveInsertCR selects the plain-text form (exports, imports, header-less
// data files): GetText then puts an empty line after the header text and before
// every entry line but the first, and the reader drops exactly those lines
// again and also takes a lone LF as a line break, and a lone CR in a text
// without any CR LF (an old Macintosh file). Without it (the enciphered body)
// CR LF is the only line break and nothing is dropped.
//
// Text after the "]" of an entry line ("[Bank] PIN 1234") is not lost: it
// becomes the first line of that entry's text.
#pragma once

#include "cuDataFileSections.h"

#include "tmfw/Framework.h"

#include <QString>

#include <functional>
#include <memory>

// Where the reader puts what it reads of a text, when not into Sections():
// the header text once, then every entry in the order of the text.
class IEntrySink
{
public:
    virtual ~IEntrySink() = default;
    virtual void SetHeader(const QString& sHeader) = 0;
    // The subject exactly as the entry line holds it, and the entry's text
    // as UTF-8; 1166 when the subject is taken (case ignored).
    virtual void AddEntry(const QString& sSubject, QByteArray aValue) = 0;
};

class cuDataFile
{
public:
    cuDataFile();
    ~cuDataFile();
    cuDataFile(const cuDataFile&) = delete;
    cuDataFile& operator=(const cuDataFile&) = delete;

    // Run while a text is read so that the window keeps painting: before the
    // file is read, before the steps of the parse, every hundredth header line
    // and every hundredth entry. The
    // program passes QCoreApplication::processEvents; the default runs nothing.
    static void SetDoEvents(std::function<void()> fn);

    bool OnSaveInsertCR() const { return m_fOnSaveInsertCR; }
    void SetOnSaveInsertCR(bool f) { m_fOnSaveInsertCR = f; }

    cuDataFileSections& Sections();

    QString FileName() const { return m_sFileName; }
    void SetFileName(const QString& s) { m_sFileName = s; }

    QString Header() const { return m_sHeader; }
    void SetHeader(const QString& s) { m_sHeader = s; }

    // Parse a text (a deciphered body) into a new collection. A read that fails
    // leaves the new, maybe partly filled collection behind: a caller must not
    // keep such an object as its data.
    cuDataFileSections& BufferRead(const QString& sText);
    // BufferRead of the text's bytes (UTF-8, else Windows-1252), parsed
    // straight from valid UTF-8 without a text of the whole in between.
    cuDataFileSections& BufferReadUtf8(QByteArrayView bytes);
    // BufferReadUtf8 in the given form (fPlainForm: the plain-text form of an
    // export); the data's own OnSaveInsertCR is left as it was.
    cuDataFileSections& BufferReadUtf8(QByteArrayView bytes, bool fPlainForm);
    // Reads a file (UTF-8, else Windows-1252) and parses it; "" keeps FileName.
    cuDataFileSections& FileRead(const QString& sFileName);
    // FileRead with the entries given to sink instead of Sections(), which
    // stays empty; the same checks and errors (1156 when no entry was read).
    void FileReadInto(const QString& sFileName, IEntrySink& sink);
    QString GetText();
    // The same text form as UTF-8, built without the UTF-16 text in between:
    // what a save writes, at half the memory and one pass less.
    QByteArray GetTextUtf8();
    // GetTextUtf8 in the given form (fPlainForm: with the separator lines of
    // an export), whatever OnSaveInsertCR says.
    QByteArray GetTextUtf8(bool fPlainForm);

    // The mark of an enciphered form this class cannot open: a text that
    // begins with it (in any letter case) is refused.
    static const QString& EnvelopeMark();

    // The private error service with the messages 1152 to 1166.
    tmfw::IErrorService& ErrorService() { return *m_pErrors; }

private:
    void X_FileRead(const QString* pText);
    void X_ReadUtf8(QByteArrayView text);
    // The bytes of a text form (UTF-8, else Windows-1252). pOwned: the
    // buffer that holds them, wiped and freed as soon as a copy is made.
    void X_ReadBytes(QByteArrayView bytes, QByteArray* pOwned = nullptr);
    template <class View> void ParseText(View text);
    void CreateSections();
    void AddEntry(const QString& sSubject, QByteArray aValue);
    static void DoEvents();

    std::unique_ptr<tmfw::IErrorService> m_pErrors;
    std::unique_ptr<cuDataFileSections> m_pSections;
    IEntrySink* m_pSink = nullptr; // while FileReadInto reads
    qsizetype m_lEntriesRead = 0;
    QString m_sFileName;
    QString m_sHeader;
    bool m_fOnSaveInsertCR = false;
};
