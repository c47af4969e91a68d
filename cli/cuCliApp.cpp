#include "cuCliApp.h"

#include "cuCliSession.h"

#include "cuDataFile.h"
#include "cuDataFileSection.h"
#include "cuDataFileSections.h"
#include "cuFoldedFinder.h"
#include "mCliOutput.h"
#include "mCliTerminal.h"
#include "mDataFileMsg.h"
#include "mLineEnds.h"
#include "mPasswordRules.h"
#include "mReservedChars.h"
#include "mSortOrder.h"
#include "mWipingFree.h"
#include "muFwHlp.h"
#include "pDataFileParser.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("cuCliApp");

// For refusals whose wording is put together here; numbered messages go through fwErrRaise
// instead. Being noreturn, it may be the last statement of a path that owes a value, as in Run.
[[noreturn]] void Refuse(const QString& sText)
{
    throw FwError(ErrInvalidCall, sText);
}

// Whether sPath leads to this process's standard output ("/dev/stdout",
// "/proc/self/fd/1", or the terminal or file it is): written there as
// without -o. Replacing it by name would fail on a pipe, naming
// "/proc/self/fd/pipe:[…]", and would take a redirected file away from the
// shell that opened it.
bool NamesStandardOutput(const QString& sPath)
{
    struct stat out
    {
    };
    struct stat named
    {
    };
    return ::fstat(STDOUT_FILENO, &out) == 0 &&
           ::stat(QFile::encodeName(sPath).constData(), &named) == 0 &&
           out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

QString KdfText(bool fArgon2id, quint32 lPasses, quint32 lMemKiB)
{
    // Whole MiB are shown as such, anything else stays exact in KiB: 65536 gives "64 MiB", while
    // 1536 leaves a remainder of 512 and gives "1536 KiB".
    const QString sMemory = lMemKiB % 1024 == 0 ? QStringLiteral("%1 MiB").arg(lMemKiB / 1024)
                                                : QStringLiteral("%1 KiB").arg(lMemKiB);
    return (fArgon2id ? QStringLiteral("Argon2id") : QStringLiteral("unbekanntes Verfahren")) +
           QStringLiteral(", %1 Durchläufe, %2 Speicher").arg(lPasses).arg(sMemory);
}

} // namespace

cuCliApp::cuCliApp(const cuCliArgs& args, cuCliPasswords& passwords, cuCliModal& modal,
                   Session* pSession)
    : m_args(args), m_passwords(passwords), m_modal(modal), m_pSession(pSession)
{
}

cuCliApp::~cuCliApp() = default;

int cuCliApp::Run()
{
    try {
        const CliCommandInfo& cmd = *m_args.Command();
        // A session holds notes while the user types: what it frees is wiped.
        if (cmd.sName == QLatin1String("open") && !m_pSession)
            WipeFreedMemory(true);
        // The password lines lead standard input; whatever follows is the
        // text. A session hands each line on when it is asked for.
        if (!m_pSession)
            m_passwords.ReadStdinLines(cmd.lPasswordLines);
        const QString& s = cmd.sName;
        if (s == QLatin1String("open") && !m_pSession) {
            cuCliSession session(*this, m_passwords, m_modal);
            return session.Run(DataPath(0));
        }
        if (s == QLatin1String("ls"))
            return List();
        if (s == QLatin1String("show"))
            return Show();
        if (s == QLatin1String("search"))
            return Search();
        if (s == QLatin1String("export"))
            return Export();
        if (s == QLatin1String("import"))
            return Import();
        if (s == QLatin1String("add"))
            return Add();
        if (s == QLatin1String("edit"))
            return Edit();
        if (s == QLatin1String("mv"))
            return Move();
        if (s == QLatin1String("rm"))
            return Remove();
        if (s == QLatin1String("passwd"))
            return Passwd();
        if (s == QLatin1String("info"))
            return Info();
        if (s == QLatin1String("merge"))
            return Merge();
        Refuse(QStringLiteral("Unbekannter Befehl '%1'.").arg(s));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Run"));
    }
}

// ---------------------------------------------------------------- reading commands

int cuCliApp::List()
{
    try {
        pDataFileParser& doc = OpenData(false);
        for (const cuDataFileSection* p : SortedEntries(*doc.DataFile()))
            CliPrintLine(p->Name());
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("List"));
    }
}

// Note texts to standard output: into a file or a pipe the bytes as they are
// kept (no decoded copy of a text that may be many megabytes), on a terminal
// decoded and made safe to show. In a session the next prompt or output
// starts on a line of its own.
void cuCliApp::WriteNotes(const QByteArray& text) const
{
    if (CliStdoutIsTerminal()) {
        // A byte-order mark in front stays a character, as in the file.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        QString sText = utf8.decode(text);
        const WipeOnExit wipeText(sText);
        CliPrintText(sText);
    } else {
        CliWriteOut(text);
    }
    if (m_pSession && !text.isEmpty() && !text.endsWith('\n'))
        CliWriteOut("\n");
}

int cuCliApp::Show()
{
    try {
        pDataFileParser& doc = OpenData(false);
        const cuDataFileSection& entry = doc.DataFile()->Sections().Item(SubjectArg(1));
        // Into a file or a pipe the bytes go as they are kept, with LF line
        // ends: no decoded copy of a note that may be many megabytes.
        QByteArray text = qbx::EntryTextToLfUtf8(entry.ValueUtf8());
        const WipeOnExit wipe(text);
        WriteNotes(text);
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Show"));
    }
}

int cuCliApp::Search()
{
    try {
        const QString sFind = SubjectArg(1);
        const qbx::cuFoldedFinder finder(sFind);
        pDataFileParser& doc = OpenData(false);
        bool fFound = false;
        for (const cuDataFileSection* p : SortedEntries(*doc.DataFile())) {
            // Only a text that holds a hit is decoded and split into lines.
            const bool fInText = finder.In(QByteArrayView(p->ValueUtf8()));
            const bool fInName = finder.In(p->Name());
            if (!fInText && !fInName)
                continue;
            // Line by line in the kept UTF-8, only the lines with a hit
            // decoded: a note of many megabytes is never copied whole.
            QStringList vHits;
            const QByteArray& value = p->ValueUtf8();
            for (qsizetype iStart = 0, lLine = 1; fInText; ++lLine) {
                const qsizetype iEnd = value.indexOf("\r\n", iStart);
                const QByteArrayView line(value.constData() + iStart,
                                          (iEnd < 0 ? value.size() : iEnd) - iStart);
                if (finder.In(line)) {
                    // Each line exactly: a byte-order mark in front stays a character.
                    QStringDecoder utf8(QStringDecoder::Utf8,
                                        QStringDecoder::Flag::Stateless |
                                            QStringDecoder::Flag::ConvertInitialBom);
                    vHits << QStringLiteral("  %1: %2").arg(lLine).arg(QString(utf8.decode(line)));
                }
                if (iEnd < 0)
                    break;
                iStart = iEnd + 2;
            }
            if (vHits.isEmpty() && !fInName)
                continue;
            fFound = true;
            CliPrintLine(p->Name());
            for (const QString& sHit : vHits)
                CliPrintLine(sHit);
        }
        if (!fFound) {
            CliPrintMessage(QStringLiteral("Kein Eintrag enthält '%1'.").arg(sFind));
            return 1;
        }
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Search"));
    }
}

int cuCliApp::Export()
{
    try {
        const QString sPath = DataPath(0);
        const bool fToFile = m_args.HasOutput() && m_args.Output() != QLatin1String("-") &&
                             !NamesStandardOutput(m_args.Output());
        const QString sOut = fToFile ? QFileInfo(m_args.Output()).absoluteFilePath() : QString();
        if (fToFile && QFileInfo::exists(sOut) && fwStringTools().SameFile(sOut, sPath))
            Refuse(QStringLiteral("Die Ausgabedatei ist die Datendatei selbst. Sie würde durch den "
                                  "Klartext ersetzt; es wurde nichts geschrieben."));
        pDataFileParser& doc = OpenData(false);
        if (fToFile) {
            doc.SaveFileAsText(sOut);
        } else {
            // The export's form straight as UTF-8; the data keep their own
            // setting for the saves that follow in a session.
            QByteArray text = doc.DataFile()->GetTextUtf8(true);
            const WipeOnExit wipe(text);
            WriteNotes(text);
        }
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Export"));
    }
}

int cuCliApp::Info()
{
    try {
        const QString sPath = DataPath(0);
        pDataFileParser& doc = OpenData(false);
        const QLocale german(QLocale::German, QLocale::Germany);
        const pDataFileParser::FileLayout& layout = doc.Layout();
        const KeyedEnvelopeInfo& env = layout.envelope;
        auto bytes = [&](qint64 n) { return german.toString(n) + QStringLiteral(" Bytes"); };
        CliPrintLine(QStringLiteral("Datei:              ") + sPath);
        CliPrintLine(QStringLiteral("Einträge:           ") +
                     german.toString(doc.DataFile()->Sections().Count()));
        CliPrintLine(QStringLiteral("Dateigröße:         ") + bytes(layout.lFileSize));
        if (!layout.fHeader) {
            CliPrintLine(QStringLiteral("Verschlüsselt:      nein (Klartext ohne Dateikopf)"));
            CliPrintLine(QStringLiteral("Schlüsselableitung: keine"));
            return 0;
        }
        CliPrintLine(QStringLiteral("Verschlüsselt:      ja (XChaCha20-Poly1305), ") +
                     bytes(layout.lBodySize));
        CliPrintLine(QStringLiteral("Dateikopf:          ") + bytes(layout.lHeaderSize) +
                     (env.fBound ? QStringLiteral(", durch die Verschlüsselung geschützt")
                                 : QStringLiteral(", nicht durch die Verschlüsselung geschützt "
                                                  "(ältere Fassung; das nächste Speichern "
                                                  "schützt ihn)")));
        CliPrintLine(
            QStringLiteral("Schlüsselableitung: ") +
            (env.fValid ? KdfText(true, env.lPasses, env.lMemKiB) : QStringLiteral("unbekannt")));
        CliPrintLine(QStringLiteral("Kennwortprüfwert:   ") +
                     (layout.fVerifier ? KdfText(layout.fVerifierArgon2id, layout.lVerifierPasses,
                                                 layout.lVerifierMemKiB)
                                       : QStringLiteral("unbekannt")));
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Info"));
    }
}

// ---------------------------------------------------------------- writing commands

int cuCliApp::Import()
{
    try {
        const QString sText = QFileInfo(m_args.Arg(0)).absoluteFilePath();
        const QString sTarget = DataPath(1);
        const QFileInfo target(sTarget);
        if (target.isDir())
            Refuse(QStringLiteral("'%1' ist ein Ordner und keine Datendatei.").arg(sTarget));
        if (target.exists() && !m_args.Force())
            Refuse(QStringLiteral("Die Datei '%1' ist bereits vorhanden. Mit --force wird sie "
                                  "ersetzt; ihre bisherige Fassung bleibt dann als .bak erhalten.")
                       .arg(sTarget));
        // Straight from the text into the sealed body: no entries in memory.
        // The password is asked for once the text is read and the target
        // locked.
        pDataFileParser doc;
        doc.SetDataFilename(sTarget);
        doc.ImportToDataFile(sText, [this](QString& sPW) { AskNewPassword(QString(), sPW); });
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Import"));
    }
}

int cuCliApp::Add()
{
    try {
        const QString sSubject = NewSubjectArg(1);
        const QString sText = ReadEntryText();
        pDataFileParser& doc = OpenData(true);
        cuDataFileSections& sections = doc.DataFile()->Sections();
        if (sections.Exists(sSubject))
            fwErrRaise(-116, ClassName, QStringLiteral("Add"), {sSubject});
        m_fChanged = true;
        if (const QString sLike = qbx::LookAlikeSubject(sections, sSubject); !sLike.isNull())
            fwErrRaise(-116, ClassName, QStringLiteral("Add"), {sLike});
        sections.Add(sSubject).SetValue(sText);
        Save(doc);
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Add"));
    }
}

int cuCliApp::Edit()
{
    try {
        const QString sText = ReadEntryText();
        pDataFileParser& doc = OpenData(true);
        cuDataFileSection& entry = doc.DataFile()->Sections().Item(SubjectArg(1));
        if (entry.Value() == sText)
            return 0;
        m_fChanged = true;
        entry.SetValue(sText);
        Save(doc);
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Edit"));
    }
}

int cuCliApp::Move()
{
    try {
        const QString sOld = SubjectArg(1);
        const QString sNew = NewSubjectArg(2);
        pDataFileParser& doc = OpenData(true);
        cuDataFileSections& sections = doc.DataFile()->Sections();
        cuDataFileSection& entry = sections.Item(sOld);
        if (entry.Name() == sNew)
            return 0;
        if (!cuDataFileSections::SameSubject(entry.Name(), sNew)) {
            if (sections.Exists(sNew))
                fwErrRaise(-116, ClassName, QStringLiteral("Move"), {sNew});
            if (const QString sLike = qbx::LookAlikeSubject(sections, sNew, entry.Name());
                !sLike.isNull())
                fwErrRaise(-116, ClassName, QStringLiteral("Move"), {sLike});
        }
        m_fChanged = true;
        if (cuDataFileSections::SameSubject(entry.Name(), sNew)) {
            // Only the case of letters changes, as in the window: the entry
            // keeps its key and its place.
            entry.SetName(sNew);
        } else {
            const QByteArray aValue = entry.ValueUtf8();
            sections.Add(sNew).SetValueUtf8(aValue);
            sections.Remove(sOld);
        }
        Save(doc);
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Move"));
    }
}

int cuCliApp::Remove()
{
    try {
        const QString sSubject = SubjectArg(1);
        pDataFileParser& doc = OpenData(true);
        cuDataFileSections& sections = doc.DataFile()->Sections();
        (void)sections.Item(sSubject); // an absent subject ends here with 1154
        if (sections.Count() <= 1)
            fwErrRaise(-131, ClassName, QStringLiteral("Remove"));
        m_fChanged = true;
        sections.Remove(sSubject);
        Save(doc);
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Remove"));
    }
}

int cuCliApp::Passwd()
{
    try {
        const QString sPath = DataPath(0);
        pDataFileParser& doc = OpenData(true);
        if (!doc.IsEnciphered())
            Refuse(QStringLiteral("Die Datendatei '%1' ist nicht verschlüsselt und hat kein "
                                  "Kennwort. Mit 'quillbox-cli import' wird aus ihr eine "
                                  "verschlüsselte Datendatei.")
                       .arg(sPath));
        QString sOld = doc.PW();
        const tmfw::WipeOnExit wipeOld(sOld);
        QString sNew;
        const tmfw::WipeOnExit wipeNew(sNew);
        AskNewPassword(sOld, sNew);
        m_fChanged = true;
        doc.SetPW(sNew);
        Save(doc);
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Passwd"));
    }
}

int cuCliApp::Merge()
{
    try {
        const QString sPath = DataPath(0);
        const QString sOther = DataPath(1);
        RequireDataFile(sOther);
        pDataFileParser& doc = OpenData(true);
        qbx::MergeReport report;
        m_fChanged = true;
        if (!doc.MergeFile(sOther, QDate::currentDate(), report)) {
            const QString sWhy = m_modal.Refusal();
            Refuse(sWhy.isEmpty()
                       ? QStringLiteral("Die Datei '%1' wurde nicht geöffnet.").arg(sOther)
                       : sWhy);
        }
        if (report.Changes())
            Save(doc);
        if (report.fTwoWay && report.Changes())
            CliPrintMessage(qbx::TwoWayMergeNote());
        for (const QString& s : report.vChanged)
            CliPrintLine(QStringLiteral("geändert: ") + s);
        for (const QString& s : report.vRemoved)
            CliPrintLine(QStringLiteral("gelöscht: ") + s);
        for (const QString& s : report.vAdded)
            CliPrintLine(QStringLiteral("hinzugefügt: ") + s);
        for (const QString& s : report.vConflicts)
            CliPrintLine(QStringLiteral("Konflikt: ") + s);
        return 0;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Merge"));
    }
}

// ---------------------------------------------------------------- helpers

QString cuCliApp::DataPath(int iArg) const
{
    // The document names the ".bak" copy after the folder of this path, so it
    // must not be relative.
    return QFileInfo(m_args.Arg(iArg)).absoluteFilePath();
}

void cuCliApp::RequireDataFile(const QString& sPath)
{
    try {
        // Opening a missing file would create a new data file; only import may.
        const QFileInfo fi(sPath);
        if (!fi.exists())
            fwErrRaise(-145, ClassName, QStringLiteral("RequireDataFile"), {sPath});
        if (fi.isDir())
            Refuse(QStringLiteral("'%1' ist ein Ordner und keine Datendatei.").arg(sPath));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("RequireDataFile"));
    }
}

void cuCliApp::Open(pDataFileParser& doc, const QString& sPath, bool fForWriting)
{
    try {
        RequireDataFile(sPath);
        // A command that writes holds the file's lock from before it reads the
        // file until it has written it; one that only reads locks nothing.
        doc.SetLockWhileOpen(fForWriting);
        // A single command holds the lock from its read to its write, so no
        // other version can come between: it needs no merge base. A session
        // keeps one for the file a sync tool may put in place meanwhile.
        doc.SetMergeBaseKept(fForWriting && m_args.Command()->sName == QLatin1String("open"));
        // Huge pages win for a command that reads and ends, and lose for one
        // that writes (benchmarks/floor.sh, docs/performance.md).
        doc.SetHugePageOpen(!fForWriting);
        bool fCreateNewDataFile = false;
        if (!doc.OpenFile(sPath, fCreateNewDataFile) || fCreateNewDataFile || !doc.DataFile()) {
            const QString sWhy = m_modal.Refusal();
            Refuse(sWhy.isEmpty()
                       ? QStringLiteral("Die Datendatei '%1' wurde nicht geöffnet.").arg(sPath)
                       : sWhy);
        }
        // The open goes on without the lock while another writer holds it;
        // a command that writes stops here.
        if (fForWriting)
            doc.LockDataFile();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Open"));
    }
}

pDataFileParser& cuCliApp::OpenData(bool fForWriting)
{
    try {
        if (m_pSession)
            return *m_pSession->pDoc;
        m_pOwnDoc = std::make_unique<pDataFileParser>();
        Open(*m_pOwnDoc, DataPath(0), fForWriting);
        return *m_pOwnDoc;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("OpenData"));
    }
}

void cuCliApp::Save(pDataFileParser& doc)
{
    try {
        // The document's one save, as the window's: a data file without header
        // stays plain text; either way the old file becomes the ".bak".
        doc.Save(true);
        if (!doc.SetAsideBySave().isEmpty()) {
            // A session holds the file's lock, so a second quillbox-cli would
            // be refused: there the session's own merge takes the copy in.
            const QString sHow =
                m_pSession
                    ? QStringLiteral(" Mit 'merge \"%1\"' können Sie sie übernehmen.")
                          .arg(doc.SetAsideBySave())
                    : QStringLiteral(" Mit 'quillbox-cli merge \"%1\" \"%2\"' können Sie sie "
                                     "übernehmen.")
                          .arg(doc.DataFilename(), doc.SetAsideBySave());
            CliPrintMessage(qbx::SetAsideText(doc.DataFilename(), doc.SetAsideBySave()) + sHow);
        }
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Save"));
    }
}

QString cuCliApp::ReadEntryText()
{
    try {
        QByteArray bytes;
        if (m_pSession) {
            bytes = m_pSession->readText();
        } else {
            if (!m_passwords.FromStdin() && isatty(STDIN_FILENO))
                CliPrintMessage(QStringLiteral("Text eingeben, Ende mit Strg+D:"));
            bytes = CliReadStdinAll();
        }
        const WipeOnExit wipe(bytes);
        // The text is taken exactly: a byte-order mark stays a character, and
        // bytes that are not UTF-8 are refused rather than replaced.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        QString sText = decoder.decode(bytes);
        if (decoder.hasError())
            Refuse(QStringLiteral("Der Text auf der Standardeingabe ist kein gültiges UTF-8; es "
                                  "wurde nichts geändert."));
        sText = qbx::EntryTextFromLf(std::move(sText));
        CheckReservedChars(sText);
        return sText;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ReadEntryText"));
    }
}

QString cuCliApp::SubjectArg(int i) const
{
    if (!m_args.ArgIsUtf8(i))
        Refuse(QStringLiteral("Der Betreff '%1' ist kein gültiges UTF-8; es wurde nichts "
                              "geändert.")
                   .arg(m_args.Arg(i)));
    return m_args.Arg(i);
}

QString cuCliApp::NewSubjectArg(int i)
{
    try {
        const QString sSubject = SubjectArg(i);
        // The window's rule: brackets are message 133 there as here.
        const qbx::eSubjectFault eFault = qbx::SubjectFault(sSubject);
        if (eFault == qbx::eSubjectFault::ReservedChars)
            CheckReservedChars(sSubject);
        if (eFault == qbx::eSubjectFault::OuterBlanks) {
            const QString sTrimmed = qbx::TrimSubject(sSubject);
            CliPrintMessage(QStringLiteral("Leerzeichen am Anfang und am Ende des Betreffs wurden "
                                           "entfernt: '%1'.")
                                .arg(sTrimmed));
            return sTrimmed;
        }
        if (eFault != qbx::eSubjectFault::None)
            Refuse(qbx::SubjectFaultText(eFault));
        return sSubject;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("NewSubjectArg"));
    }
}

void cuCliApp::CheckReservedChars(const QString& sText)
{
    try {
        if (qbx::HasReservedChars(sText))
            fwErrRaise(-133, ClassName, QStringLiteral("CheckReservedChars"));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("CheckReservedChars"));
    }
}

void cuCliApp::AskNewPassword(const QString& sOldPassword, QString& sNew)
{
    try {
        bool fRepeatDiffers = false;
        const cuCliSecret pw = m_passwords.NewPassword(fRepeatDiffers);
        sNew = pw.Text();
        // The dialog's rule. A line beyond the buffer holds more than the
        // longest password in any case.
        const qbx::ePasswordFault eFault =
            pw.IsOverlong() ? qbx::ePasswordFault::TooLong
                            : qbx::NewPasswordFault(sNew, sOldPassword, fRepeatDiffers);
        if (eFault == qbx::ePasswordFault::None)
            return;
        // As a message of the table where the dialog shows one, so that the
        // error carries its number too.
        if (const int lMessage = qbx::PasswordFaultMessage(eFault))
            fwErrRaise(-lMessage, ClassName, QStringLiteral("AskNewPassword"));
        Refuse(qbx::PasswordFaultText(eFault));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("AskNewPassword"));
    }
}

QList<cuDataFileSection*> cuCliApp::SortedEntries(cuDataFile& file)
{
    try {
        // A session sorts once for as long as nothing changes the entries.
        if (m_pSession && m_pSession->fSortedValid)
            return m_pSession->vSorted;
        // As the main window lists them; one collation key per subject.
        std::vector<std::pair<qbx::cuSubjectKey, cuDataFileSection*>> vKeyed;
        vKeyed.reserve(size_t(file.Sections().Count()));
        for (cuDataFileSection& entry : file.Sections())
            vKeyed.emplace_back(qbx::cuSubjectKey(entry.Name()), &entry);
        std::sort(vKeyed.begin(), vKeyed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<cuDataFileSection*> vEntries;
        vEntries.reserve(qsizetype(vKeyed.size()));
        for (const auto& [key, p] : vKeyed)
            vEntries << p;
        if (m_pSession) {
            m_pSession->vSorted = vEntries;
            m_pSession->fSortedValid = true;
        }
        return vEntries;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("SortedEntries"));
    }
}
