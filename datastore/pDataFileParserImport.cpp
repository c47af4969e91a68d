// The document's import of plain text: into the document's data (the text
// is then open as plain text), or straight into a new data file.
#include "pDataFileParser.h"

#include "cuDataFileBody.h"
#include "mDataFileBody.h"
#include "mReservedChars.h"
#include "muFwHlp.h"

#include <QHash>

#include <optional>
#include <utility>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileParser");

// The first two subjects of an import that look alike (qbx::SubjectLookKey)
// without being one key of the collection, which refuses those itself.
class LookAlikes
{
public:
    void Add(const QString& sSubject)
    {
        if (m_oPair)
            return;
        const QString sKey = qbx::SubjectLookKey(sSubject);
        const auto it = m_vSeen.constFind(sKey);
        if (it == m_vSeen.constEnd())
            m_vSeen.insert(sKey, sSubject);
        else if (!cuDataFileSections::SameSubject(it.value(), sSubject))
            m_oPair = std::pair{it.value(), sSubject};
    }
    const std::optional<std::pair<QString, QString>>& Pair() const { return m_oPair; }

private:
    QHash<QString, QString> m_vSeen;
    std::optional<std::pair<QString, QString>> m_oPair;
};

// Refuses an import whose text has two entries that would look like one in
// the list, naming both so that the user can mend one.
void RequireNoLookAlikes(const LookAlikes& looks, const QString& sName)
{
    if (!looks.Pair())
        return;
    throw FwError(ErrInvalidCall,
                  QStringLiteral("Die Datei '%1' kann nicht eingelesen werden: Die Einträge "
                                 "'[%2]' und '[%3]' haben Betreffzeilen, die gleich aussehen. "
                                 "Ändern Sie eine der beiden Zeilen in der Datei und lesen Sie "
                                 "sie erneut ein.")
                      .arg(sName, looks.Pair()->first, looks.Pair()->second));
}

} // namespace

bool pDataFileParser::OpenUncryptedFile(const QString& sName)
{
    try {
        // Stamped before it is read: a change while it is read counts as a
        // change, never the other way round.
        const FileStamp stamp = fwStringTools().FileStampOf(sName);
        RequireImportableSize(sName, stamp);
        auto pData = std::make_unique<cuDataFile>();
        ReadPlainText(*pData, sName, nullptr);
        // An import is a plain-text form; the setting must not stay on the data,
        // or the next SaveFile would write separator lines into the body.
        pData->SetOnSaveInsertCR(false);
        LookAlikes looks;
        for (const cuDataFileSection& e : pData->Sections()) {
            if (!qbx::OnlyTypedSubjectsAvoid(qbx::SubjectFault(e.Name())))
                RequireValidSubject(e.Name(), sName);
            looks.Add(e.Name());
        }
        RequireNoLookAlikes(looks, sName);
        m_pDataFile.swap(pData);
        m_sDataFilename = sName;
        m_fEnciphered = false;
        m_fPlainText = true;
        // The data file that was open is closed; an imported text is locked
        // only when it is saved as such.
        m_file.ReleaseLock();
        m_file.RememberUnseen(sName, stamp);
        m_layout = FileLayout();
        KeepBase(QByteArray(), cuSecret());
        return m_pDataFile->Sections().Count() > 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("OpenUncryptedFile"));
    }
}

namespace {

// The body of an import, with the first subject that breaks the rule of
// subjects: the rule is checked after the read, as for an import into the
// document, so that both say the same of a text with more than one fault.
class ImportBody : public cuDataFileBody
{
public:
    ImportBody(qsizetype lExpected, qsizetype lRoom, IErrorService* pErrors)
        : cuDataFileBody(lExpected, lRoom, false, pErrors)
    {
    }
    void AddEntry(const QString& sSubject, QByteArray aValue) override
    {
        const qbx::eSubjectFault eFault = qbx::SubjectFault(sSubject);
        if (!m_oFault && eFault != qbx::eSubjectFault::None && !qbx::OnlyTypedSubjectsAvoid(eFault))
            m_oFault = sSubject;
        m_looks.Add(sSubject);
        cuDataFileBody::AddEntry(sSubject, std::move(aValue));
    }
    const std::optional<QString>& FirstFault() const { return m_oFault; }
    const LookAlikes& Looks() const { return m_looks; }

private:
    std::optional<QString> m_oFault;
    LookAlikes m_looks;
};

} // namespace

void pDataFileParser::ImportToDataFile(const QString& sName,
                                       const std::function<void(QString&)>& askPassword)
{
    try {
        if (m_pDataFile || IsSealed() || m_sDataFilename.isEmpty())
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Die Klartextdatei kann nur in eine neue Datendatei "
                                         "eingelesen werden."));
        const FileStamp stamp = fwStringTools().FileStampOf(sName);
        RequireImportableSize(sName, stamp);
        cuDataFile data;
        // The body is about the size of the text: the separator lines go,
        // lone line breaks become CR LF, Windows-1252 becomes UTF-8. A guess
        // too small costs one move of the buffer.
        ImportBody body(stamp.lSize + stamp.lSize / 8, cuDataFileHeader::Length + 4096,
                        &data.ErrorService());
        ReadPlainText(data, sName, &body);
        if (body.FirstFault())
            RequireValidSubject(*body.FirstFault(), sName);
        RequireNoLookAlikes(body.Looks(), sName);
        // A target that cannot be written, or a body too large for a data
        // file, is refused before a password is asked for; so is a target
        // another writer holds.
        fwStringTools().CheckWriteTextFile(
            m_sDataFilename, cuDataFileHeader::Length + KeyedEnvelopeOverhead + body.Size());
        RequireReplaceableByImport(m_sDataFilename);
        m_file.KeepLock(m_file.LockForWrite(m_sDataFilename, Errors()));
        // As for an import into the document: a text imported over itself
        // (--force) that changes while the password is typed is not replaced
        // unseen.
        m_file.RememberUnseen(sName, stamp);

        // The text read is gone; the derivation's memory comes on top of the
        // body alone.
        QString sPW;
        const WipeOnExit wipe(sPW);
        askPassword(sPW);
        // Without a password there is no verifier in the header, and the
        // file could never be opened again.
        if (sPW.isEmpty())
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Die Daten können nicht verschlüsselt gespeichert "
                                         "werden, weil kein Kennwort festgelegt ist."));
        m_header = cuDataFileHeader();
        SetPW(sPW);
        QByteArray content = body.Take();
        const WipeOnExit wipeContent(content);
        cuDataFileHeader header = m_header;
        header.StampNewVersion();
        qbx::SealBodyText(content, header, sPW);
        WriteGuarded(m_sDataFilename, content, true, false);
        m_fEnciphered = true;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ImportToDataFile"));
    }
}

// An import replaces a data file (or the text imported over itself), never
// another kind of file a wrong name or a planted link points at; what it
// found is said.
void pDataFileParser::RequireReplaceableByImport(const QString& sTarget)
{
    IStringTools& st = fwStringTools();
    if (!st.FileExists(sTarget))
        return;
    QByteArray content = st.ReadTextFile(sTarget);
    const WipeOnExit wipe(content);
    if (!cuDataFileHeader::Starts(content))
        return; // a plain text form: a data file without header
    try {
        cuDataFileHeader::Check(content, sTarget);
    } catch (const FwError& e) {
        throw FwError(e.Number(),
                      QStringLiteral("Die Datei '%1' wird nicht ersetzt, weil sie keine "
                                     "Datendatei ist: %2")
                          .arg(sTarget, e.Description()));
    }
}

// A text too large to be saved as a data file is refused from its size,
// before gigabytes are read and decoded only to be refused at the save.
void pDataFileParser::RequireImportableSize(const QString& sName, const FileStamp& stamp)
{
    // The header and the envelope's head and tag come on top of the text.
    constexpr qint64 MaxImportSize = (qint64(1) << 30) - cuDataFileHeader::Length - 4096;
    if (stamp.fExists && stamp.lSize > MaxImportSize)
        throw FwError(ErrOverflow,
                      QStringLiteral("Die Datei '%1' ist mit %2 Bytes zu groß: Eine Datendatei "
                                     "darf höchstens 1 GiB groß werden. Es wurde nichts "
                                     "eingelesen.")
                          .arg(sName)
                          .arg(stamp.lSize));
}

// A plain text read with the rules of the plain form, into data's entries or
// into pSink.
void pDataFileParser::ReadPlainText(cuDataFile& data, const QString& sName, IEntrySink* pSink)
{
    data.SetOnSaveInsertCR(true);
    try {
        if (pSink)
            data.FileReadInto(sName, *pSink);
        else
            data.FileRead(sName);
    } catch (const FwError& e) {
        // 1161: a data file given where a text is expected.
        if (e.Number() != 1161)
            throw;
        throw FwError(1161, QStringLiteral("Die Datei '%1' ist eine verschlüsselte "
                                           "Datendatei. Eingelesen werden nur Klartextdateien; "
                                           "eine Datendatei wird mit „Öffnen“ "
                                           "geöffnet.\n")
                                    .arg(sName) +
                                e.Description());
    }
}

// The import takes subjects only as the window and quillbox-cli accept them
// (mReservedChars): a subject with brackets, a line break or a control
// character, or one empty or of blanks only, is refused with the entry named,
// so that the user mends it in the text; nothing is changed behind the user's
// back. Blanks at either end stay (an export of older data has them), but two
// subjects that look alike (LookAlikes) are refused.
void pDataFileParser::RequireValidSubject(const QString& sSubject, const QString& sName)
{
    const qbx::eSubjectFault eFault = qbx::SubjectFault(sSubject);
    if (eFault == qbx::eSubjectFault::None)
        return;
    QString sShown;
    for (const QChar c : sSubject)
        sShown +=
            c.unicode() < 0x20 || c.unicode() == 0x7F
                ? QStringLiteral("\\x") +
                      QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'))
                : QString(c);
    throw FwError(ErrInvalidCall,
                  QStringLiteral("Die Datei '%1' kann nicht eingelesen werden: Der Eintrag "
                                 "'[%2]' hat eine unzulässige Betreffzeile. %3 Ändern Sie die "
                                 "Zeile in der Datei und lesen Sie sie erneut ein.")
                      .arg(sName, sShown, qbx::SubjectFaultText(eFault)));
}
