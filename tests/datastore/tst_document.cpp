// The document's operations as the program drives them: creating, opening
// (with its passes and the password dialog's answers), saving with ".bak",
// exporting and importing, and the plain data file without header.
#include "DataStoreTestUtil.h"

#include "cuDataFileBody.h"
#include "mDataFileMsg.h"
#include "mMerge.h"
#include "pDataFileParser.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace dstest;

namespace {

using Entries = QList<QPair<QString, QString>>;

// Flattens the document into name and text pairs in file order, so one QCOMPARE checks names,
// texts, order and count together. A document with nothing open gives the same empty list as one
// without entries; tests that need the difference check DataFile() as well.
Entries EntriesOf(const pDataFileParser& doc)
{
    Entries v;
    if (doc.DataFile())
        for (const cuDataFileSection& e : doc.DataFile()->Sections())
            v.append({e.Name(), e.Value()});
    return v;
}

// Entries chosen for what a save or an export could damage: blanks around a subject, a text that
// begins or ends with line ends, an empty text, characters beyond ASCII, and as the last text one
// of blanks only, so that the data end in blanks. Trimming anywhere on the way makes a comparison
// with this list fail.
const Entries Tricky{
    {"Bank", "Termin am Montag\r\nKarte 2"},
    {" Eingerückt ", "\r\n  erste Zeile leer, dann eingerückt  \r\n\tTab\r\n"},
    {"Leer", ""},
    {QStringLiteral("Ärger"), QStringLiteral("Straße, 5 €, Œuvre\r\n\r\n")},
    {"Ende", "   "},
};

// QFile::permissions also reports what the current user may do, in flags of their own. Without the
// mask a file of mode 0600 would carry ReadUser and WriteUser too and never equal ReadOwner |
// WriteOwner.
QFileDevice::Permissions Mode(const QString& sPath)
{
    return QFile::permissions(sPath) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

} // namespace

// All test functions and data rows share one temporary folder, which lives as long as this object.
// Files of earlier rows are therefore still there: a test uses names of its own, or removes or
// overwrites what it depends on before it starts.
class TestDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Only builds the name inside the temporary folder; nothing is created there.
    QString Path(const QString& sName) const { return m_dir.filePath(sName); }

    // A new data file with the given entries, saved.
    void Create(pDataFileParser& doc, const QString& sPath, const QString& sPW,
                const Entries& entries)
    {
        // The answer has to be waiting before OpenFile is called, because the password dialog runs
        // inside that call. The same answer serves both cases: it sets the password of a file not
        // yet there and opens one that an earlier row left, provided it had the same password.
        ScriptPassword(sPW);
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        cuDataFileSections& s = doc.DataFile()->Sections();
        // A file just created already holds a starter entry, and one left by an earlier row holds
        // its old entries. Both must go so that the file holds exactly the given list.
        s.Clear();
        for (const auto& [sName, sValue] : entries)
            s.Add(sName).SetValue(sValue);
        // Saved without a backup, so that a test which later checks for a ".bak" finds only what
        // its own steps made.
        doc.SaveFile(false);
    }

private slots:
    // Qt Test runs this before each test function and each data row. Answers left over and dialogs
    // recorded by one row would otherwise be taken for those of the next.
    void init() { qbxtest::Modal().Reset(); }

    // An empty name is an ordinary "nothing opened": the result is false, no error is thrown and
    // no dialog or message box appears.
    void emptyNameOpensNothing()
    {
        pDataFileParser doc;
        bool fNew = false;
        QVERIFY(!doc.OpenFile(QString(), fNew));
        QVERIFY(qbxtest::Modal().vCalls.isEmpty());
        QVERIFY(!doc.DataFile());
    }

    // The first half creates the file in a block of its own, so that its document is gone before
    // the second half opens the same file as an existing one. The two halves differ in what the
    // dialog is told: mode, browse button, salt and verifier.
    void createThenOpen()
    {
        const QString sPath = Path(QStringLiteral("neu.qbx"));
        {
            pDataFileParser doc;
            ScriptPassword(QStringLiteral("Geheim"));
            bool fNew = false;
            QVERIFY(doc.OpenFile(sPath, fNew));
            // Creating a file does not set fNew. The flag is for the user's wish, given in the
            // dialog, to start a new data file instead; see askingForANewDataFile.
            QVERIFY(!fNew);
            // value(0) gives an empty record when no dialog was shown, so the comparisons below
            // fail normally instead of reading past the end of the list.
            const auto call = qbxtest::Modal().CallsOf(QStringLiteral("frmPassword")).value(0);
            // The dialog gets mode 1 for a file that does not exist yet and mode 0, checked
            // further down, for one that does.
            QCOMPARE(call.vData.value(QStringLiteral("eMode")).toInt(), 1);
            QCOMPARE(call.vData.value(QStringLiteral("fAllowBrowseButton")).toBool(), false);
            // A file still to be created has no password to check against, so the dialog gets
            // neither verifier nor salt.
            QCOMPARE(call.vData.value(QStringLiteral("sPW")).toString(), QString());
            QCOMPARE(call.vData.value(QStringLiteral("sSalt")).toString(), QString());
            QCOMPARE(call.vData.value(QStringLiteral("sDataFile")).toString(), sPath);

            QCOMPARE(
                EntriesOf(doc),
                (Entries{{QStringLiteral("Neuer Eintrag"),
                          QStringLiteral("Sie können in dieses Feld einen beliebigen Text "
                                         "eingeben.\r\nWählen Sie den Menüpunkt "
                                         "<Bearbeiten/Betreffzeile ändern>, um die Überschrift "
                                         "dieses ersten Eintrages zu ändern.")}}));
            QCOMPARE(doc.DataFilename(), sPath);
            QCOMPARE(doc.PW(), QStringLiteral("Geheim"));
            QVERIFY(doc.IsEnciphered());
            QVERIFY(QFile::exists(sPath));
            // There was no earlier file under this name, so the first save has nothing to keep as
            // a backup.
            QVERIFY(!QFile::exists(Path(QStringLiteral("neu.bak"))));
            QCOMPARE(Mode(sPath), QFile::ReadOwner | QFile::WriteOwner);
            const QByteArray content = ReadBytes(sPath);
            // The header takes the first 1224 bytes of the file, one byte for each character of
            // HeaderText(); the enciphered body starts at offset 1224.
            QCOMPARE(content.left(1224), St().TextToAnsi(doc.HeaderText()));
            QVERIFY(St().IsKeyedEnvelope(content.mid(1224)));
            // Searches the whole file, header included: the subject of an entry must not stand in
            // the clear any more than its text.
            QVERIFY(!content.contains("Neuer Eintrag"));
        }
        // Drops the dialog recorded while creating, so that the first frmPassword call below is
        // the one of this open.
        qbxtest::Modal().Reset();
        pDataFileParser doc;
        ScriptPassword(QStringLiteral("Geheim"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        const auto call = qbxtest::Modal().CallsOf(QStringLiteral("frmPassword")).value(0);
        QCOMPARE(call.vData.value(QStringLiteral("eMode")).toInt(), 0);
        // Nothing was open: the dialog may offer other files.
        QCOMPARE(call.vData.value(QStringLiteral("fAllowBrowseButton")).toBool(), true);
        // The dialog is handed a verifier made from password and salt, not the password itself.
        // The salt belongs to the file, so the test takes it from the recorded call and computes
        // the expected value from it.
        QCOMPARE(
            call.vData.value(QStringLiteral("sPW")).toString(),
            cuDataFileHeader::PWVerifier(QStringLiteral("Geheim"),
                                         call.vData.value(QStringLiteral("sSalt")).toString()));
        QCOMPARE(EntriesOf(doc).value(0).first, QStringLiteral("Neuer Eintrag"));
        QCOMPARE(doc.PW(), QStringLiteral("Geheim"));
    }

    void cancelledCreation_data()
    {
        QTest::addColumn<bool>("fFileOpenBefore");
        QTest::newRow("nothing open") << false;
        QTest::newRow("file open") << true;
    }
    // A cancel while creating must leave no trace on disk and none in the document, whether it was
    // empty or had another file open.
    void cancelledCreation()
    {
        QFETCH(bool, fFileOpenBefore);
        pDataFileParser doc;
        const QString sOpen = Path(QStringLiteral("offen.qbx"));
        if (fFileOpenBefore)
            Create(doc, sOpen, QStringLiteral("alt"), Tricky);
        // State before the cancelled call. The pointer is kept as well as the header, since the
        // same address afterwards shows that the open data were not thrown away and read again.
        const QString sHeader = doc.HeaderText();
        cuDataFile* pData = doc.DataFile();

        const QString sNew = Path(QStringLiteral("abgebrochen.qbx"));
        ScriptCancel();
        bool fNew = false;
        QVERIFY(!doc.OpenFile(sNew, fNew));
        QVERIFY(!QFile::exists(sNew));
        // The lock file stands beside the data file, named with a leading dot and ".lock" added to
        // the full name: abgebrochen.qbx gives .abgebrochen.qbx.lock. One left behind would be
        // litter for a file that was never made.
        QVERIFY(!QFile::exists(Path(QStringLiteral(".abgebrochen.qbx.lock"))));
        QCOMPARE(doc.DataFilename(), fFileOpenBefore ? sOpen : QString());
        QCOMPARE(doc.DataFile(), pData);
        QCOMPARE(doc.PW(), fFileOpenBefore ? QStringLiteral("alt") : QString());
        if (fFileOpenBefore) {
            QCOMPARE(doc.HeaderText(), sHeader);
            QCOMPARE(EntriesOf(doc), Tricky);
        }
    }

    void saveAndReopenGiveBackEveryEntry()
    {
        const QString sPath = Path(QStringLiteral("genau.qbx"));
        QString sHeader;
        {
            // Released before the file is opened again: two documents that
            // both write one file are two writers.
            pDataFileParser doc;
            Create(doc, sPath, QStringLiteral("pw"), Tricky);
            sHeader = doc.HeaderText();
        }
        // Two rounds, because the second reads a file written from data that were themselves read.
        // A change that creeps in with each cycle, such as one more line end, shows there at the
        // latest.
        for (int i = 0; i < 2; ++i) {
            pDataFileParser back;
            ScriptPassword(QStringLiteral("pw"));
            bool fNew = false;
            QVERIFY(back.OpenFile(sPath, fNew));
            QCOMPARE(EntriesOf(back), Tricky);
            QCOMPARE(back.HeaderText(), sHeader);
            back.SaveFile(true);
            // A new version's identity, nothing else of the header new.
            QVERIFY(back.HeaderText() != sHeader);
            // WithoutIdentity takes out the part that is new with each save; the rest of the
            // header must stay the same although the whole header differs.
            QCOMPARE(WithoutIdentity(back.HeaderText()), WithoutIdentity(sHeader));
            // The file now carries the identity of this save, so the next round has to compare
            // with this header and not with the first one.
            sHeader = back.HeaderText();
        }
    }

    void saveWithBackup_data()
    {
        QTest::addColumn<bool>("fWithBackup");
        QTest::addColumn<bool>("fOldBackup");
        QTest::newRow("backup replaces old .bak") << true << true;
        QTest::newRow("backup") << true << false;
        QTest::newRow("no backup") << false << true;
    }
    void saveWithBackup()
    {
        QFETCH(bool, fWithBackup);
        QFETCH(bool, fOldBackup);
        const QString sPath = Path(QStringLiteral("privat.qbx"));
        const QString sBackup = Path(QStringLiteral("privat.bak"));
        // The rows use the same two names. A ".bak" left by the first row would spoil the second,
        // which is meant to start without one.
        QFile::remove(sPath);
        QFile::remove(sBackup);
        pDataFileParser doc;
        Create(doc, sPath, QStringLiteral("pw"), Tricky);
        // Group read makes the mode 0640, unlike the 0600 a new data file gets. Only so can the
        // test tell a mode carried over by the save from a default.
        QFile::setPermissions(sPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        if (fOldBackup)
            QVERIFY(WriteBytes(sBackup, "alte Sicherung"));
        const QByteArray old = ReadBytes(sPath);

        doc.DataFile()->Sections().Add(QStringLiteral("Neu")).SetValue(QStringLiteral("x"));
        doc.SaveFile(fWithBackup);

        const QByteArray now = ReadBytes(sPath);
        QVERIFY(now != old);
        // The password and the rest of the header are unchanged; adding an entry must affect
        // nothing before offset 1224 but the identity.
        QCOMPARE(WithoutIdentity(now.left(1224)), WithoutIdentity(old.left(1224)));
        // Two saves never share a keystream.
        QVERIFY(now.mid(1224 + 33, 24) != old.mid(1224 + 33, 24));
        QCOMPARE(Mode(sPath), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        if (fWithBackup) {
            // The backup is the former file byte for byte, old header included, and so still opens
            // with the password it had. It takes over the former mode too.
            QCOMPARE(ReadBytes(sBackup), old);
            QCOMPARE(Mode(sBackup), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        } else {
            // A save without backup must also leave an older ".bak" alone: neither replaced nor
            // deleted.
            QCOMPARE(ReadBytes(sBackup), QByteArray("alte Sicherung"));
        }
    }

    // Export and import, again and again, give back every entry; the export
    // leaves no separator lines in a later enciphered save.
    void exportImportRoundTrips()
    {
        const QString sPath = Path(QStringLiteral("export.qbx"));
        const QString sText = Path(QStringLiteral("export.txt"));
        pDataFileParser doc;
        Create(doc, sPath, QStringLiteral("pw"), Tricky);
        // The header of the enciphered file, which has to survive the export as well as each later
        // import in this document.
        QString sHeader = doc.HeaderText();

        doc.SaveFileAsText(sText);
        // The export puts an empty line between entries, and this switch governs it. It must be
        // off again afterwards, or the next enciphered save would write those lines into the
        // entries' texts.
        QVERIFY(!doc.DataFile()->OnSaveInsertCR());
        const QByteArray first = ReadBytes(sText);
        // "Karte 2" is followed by CR LF twice: one ends the text's last line, the other is the
        // separator line. The blanks inside the brackets of the second subject stay, and nothing,
        // not even a byte-order mark, stands before the first bracket.
        QVERIFY(first.startsWith("[Bank]\r\nTermin am Montag\r\nKarte 2\r\n\r\n[ Eingerückt ]"));
        QCOMPARE(Mode(sText), QFile::ReadOwner | QFile::WriteOwner);
        // Saves under the data file's own name, not the export's. The open at the end of this test
        // reads the result and would find longer texts if separator lines had got in.
        doc.SaveFile(true);
        // The save is a new version: the same header but for its identity.
        QCOMPARE(WithoutIdentity(doc.HeaderText()), WithoutIdentity(sHeader));
        sHeader = doc.HeaderText();

        // Each turn imports the text and exports it over itself. Comparing with the bytes of the
        // first export catches any line end gained or lost per turn.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(doc.OpenUncryptedFile(sText));
            QCOMPARE(EntriesOf(doc), Tricky);
            QCOMPARE(doc.DataFilename(), sText);
            // An import takes over the entries and the name of the text file but keeps the header
            // and the password the document had. Only the enciphered state goes, as the next check
            // shows.
            QCOMPARE(doc.HeaderText(), sHeader);
            QCOMPARE(doc.PW(), QStringLiteral("pw"));
            QVERIFY(!doc.IsEnciphered());
            doc.SaveFileAsText(sText);
            QCOMPARE(ReadBytes(sText), first);
        }

        pDataFileParser back;
        ScriptPassword(QStringLiteral("pw"));
        bool fNew = false;
        QVERIFY(back.OpenFile(sPath, fNew));
        QCOMPARE(EntriesOf(back), Tricky);
    }

    // A plain text with lines before its first entry, imported and saved as
    // plain text over its own name, opens again as it was; the save keeps
    // the old text as its ".bak".
    void plainTextWithLinesBeforeItsFirstEntryOpensAgain_data()
    {
        // The rows differ in line ends and in how the first entry line stands: after an empty
        // line, directly after the lines before it, or indented with its text on the same line.
        // The second row also ends with an entry that has no text and no line end.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray(
            "Einkaufsliste\r\nvom Montag\r\n\r\n[Brot]\r\nVollkorn");
        QTest::newRow("LF") << QByteArray("Einkaufsliste\nvom Montag\n[Brot]\nVollkorn\n[Milch]");
        QTest::newRow("indented entry line") << QByteArray("# Notizen\r\n  [Brot] Vollkorn");
    }
    void plainTextWithLinesBeforeItsFirstEntryOpensAgain()
    {
        QFETCH(QByteArray, text);
        const QString sText = Path(QStringLiteral("liste.txt"));
        const QString sBackup = Path(QStringLiteral("liste.bak"));
        // Each row writes its own text under the same name, so the backup of the row before must
        // not be there to be compared.
        QFile::remove(sBackup);
        QVERIFY(WriteBytes(sText, text));
        pDataFileParser doc;
        QVERIFY(doc.OpenUncryptedFile(sText));
        const Entries entries = EntriesOf(doc);
        // Header() of the data file is the text that stands before the first entry. It is not the
        // document's HeaderText(), which is the 1224 characters in front of an enciphered body.
        const QString sHeader = doc.DataFile()->Header();
        QVERIFY(!sHeader.isEmpty());
        doc.SaveFileAsText(sText, false, true);
        // The backup holds the raw bytes of the input, with their original line ends, and not the
        // text as the program would write it.
        QCOMPARE(ReadBytes(sBackup), text);

        pDataFileParser again;
        bool fNew = false;
        // Opened as a data file and not as an import: OpenFile has to recognise the plain form by
        // itself even though the file does not begin with an entry. No password is scripted for
        // it.
        QVERIFY(again.OpenFile(sText, fNew));
        QCOMPARE(EntriesOf(again), entries);
        QCOMPARE(again.DataFile()->Header(), sHeader);
        QVERIFY(!again.IsEnciphered());
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), 0);
    }

    // A text read straight into a new data file (quillbox-cli import) gives
    // the file an import into the document and a save give: the same
    // entries, the same header text, a header of version 2, and the old
    // file kept as ".bak".
    void importStraightIntoADataFileEqualsImportAndSave_data()
    {
        // Each row is a text where reading straight into the body could part from reading into a
        // document: line ends, separators, text after a bracket, byte-order marks, encoding and
        // size. In the windows-1252 row each of the 200000 bytes 0xE4 becomes two in UTF-8, so
        // that text alone takes 400000 bytes.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("lines before the first entry, separators") << QByteArray(
            "Kopf \r\n\r\n[ Bank ] Rest\r\nTermin\r\n  eingerückt\r\n\r\n[Leer]\r\n\r\n"
            "[Ende]\r\n   ");
        QTest::newRow("LF, empty texts, text after the bracket on the last line")
            << QByteArray("[A]\nZeile\n\n[B]\n[C] x\n\n\n[D][E] y\n[F] z");
        // A lone CR ends a line here, so "[Eins]" and "[Zwei]" start lines and are entries, with
        // "Kopf" before them.
        QTest::newRow("CR only") << QByteArray("Kopf\r\r[Eins]\rtext\r[Zwei]\rtext2\r");
        // The two subjects differ only by the invisible mark and must stay two entries. The
        // literal is split after \xbf because a hex escape takes every hex digit that follows, and
        // the B of "Bank" is one.
        QTest::newRow("subjects alike but for a byte-order mark")
            << QByteArray("[\xef\xbb\xbf"
                          "Bank]\r\n1\r\n[Bank]\r\n2");
        QTest::newRow("byte-order marks, one kept before a header")
            << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbfKopf\r\n\r\n[a]\r\n"
                          "\xef\xbb\xbfText");
        // The mark counts as an envelope only where the file begins with it. Here an empty line
        // comes first, so it is plain text before the first entry; refusalSaysWhatItFound has the
        // file that does begin with it.
        QTest::newRow("envelope mark in the header after an empty line")
            << QByteArray("\r\n****TMCNF****\r\n[A]\r\n1");
        // Twice as long in UTF-8: the body outgrows its first buffer.
        QTest::newRow("windows-1252 that grows in UTF-8") << QByteArray("[Gr\xfc\xdf"
                                                                        "e]\r\n") +
                                                                 QByteArray(200000, '\xe4') +
                                                                 QByteArray("\r\n[\x80]\r\n\x9f");
        // Many short entries instead of one long one: 5000 of them, each with its text on the
        // entry line and a single LF at the end.
        QByteArray many;
        for (int i = 0; i < 5000; ++i)
            many += "[Eintrag " + QByteArray::number(i) + "] Text " + QByteArray::number(i) + "\n";
        QTest::newRow("many entries") << many;
    }
    void importStraightIntoADataFileEqualsImportAndSave()
    {
        QFETCH(QByteArray, text);
        const QString sText = Path(QStringLiteral("gerade.txt"));
        const QString sViaDoc = Path(QStringLiteral("ueber-dokument.qbx"));
        const QString sDirect = Path(QStringLiteral("gerade.qbx"));
        const QString sDirectBackup = Path(QStringLiteral("gerade.bak"));
        QVERIFY(WriteBytes(sText, text));
        QFile::remove(sViaDoc);
        // The data file that the import replaces (one without header).
        QVERIFY(WriteBytes(sDirect, "[Alt]\r\nbisherige Fassung"));
        // A backup left by the previous row would let the check for the replaced file's text pass
        // without this import having made one.
        QFile::remove(sDirectBackup);

        QByteArray expectedBody;
        {
            pDataFileParser doc;
            QVERIFY(doc.OpenUncryptedFile(sText));
            // Taken before the save: the plain text of the body as the document would write it,
            // which the streamed reading at the end has to match exactly.
            expectedBody = doc.DataFile()->GetTextUtf8();
            // After an import the document bears the name of the text file. Without a new name the
            // save would go over that text, which the second import still needs.
            doc.SetDataFilename(sViaDoc);
            doc.SetPW(QStringLiteral("pw"));
            doc.SaveFile(true);
        }
        {
            pDataFileParser doc;
            doc.SetDataFilename(sDirect);
            int nAsked = 0;
            // The password comes through a callback and not through the dialog. It fills sPW in
            // place and must be called exactly once, so that a user is not asked twice.
            doc.ImportToDataFile(sText, [&](QString& sPW) {
                ++nAsked;
                sPW = QStringLiteral("pw");
            });
            QCOMPARE(nAsked, 1);
            // The straight import writes the target without loading it: the document has a header
            // afterwards but no data to edit.
            QVERIFY(!doc.DataFile());
            QCOMPARE(doc.HeaderVersion(), 2);
        }
        QCOMPARE(ReadBytes(sDirectBackup), QByteArray("[Alt]\r\nbisherige Fassung"));

        // Both files are opened and compared by content. Their bytes cannot be compared, since two
        // enciphered files differ even with the same text and password.
        pDataFileParser viaDoc;
        pDataFileParser direct;
        bool fNew = false;
        ScriptPassword(QStringLiteral("pw"));
        QVERIFY(viaDoc.OpenFile(sViaDoc, fNew));
        ScriptPassword(QStringLiteral("pw"));
        QVERIFY(direct.OpenFile(sDirect, fNew));
        QVERIFY(direct.IsEnciphered());
        QCOMPARE(direct.HeaderVersion(), 2);
        QCOMPARE(EntriesOf(direct), EntriesOf(viaDoc));
        // Two empty lists would be equal as well, so this makes sure that the comparison above was
        // about something.
        QVERIFY(!EntriesOf(direct).isEmpty());
        QCOMPARE(direct.DataFile()->Header(), viaDoc.DataFile()->Header());
        // Equal body sizes add to the entries what those do not show, such as an extra line end
        // dropped again on reading.
        QCOMPARE(direct.Layout().lBodySize, viaDoc.Layout().lBodySize);

        // The body itself, byte for byte, also from a first buffer of no
        // size at all.
        cuDataFile reader;
        reader.SetOnSaveInsertCR(true);
        cuDataFileBody body(0, 0, false);
        reader.FileReadInto(sText, body);
        QCOMPARE(body.Take(), expectedBody);
    }

    // What goes wrong once the text is read leaves the target as it was and
    // writes no ".bak": another writer's lock (refused before a password is
    // asked for), no password, a password prompt that fails.
    void importStraightIntoADataFileThatFailsWritesNothing_data()
    {
        // lError is the number the caller must see and fAsked whether the password callback was
        // reached. Together they fix the order of the steps: lock first, then password, then
        // writing.
        QTest::addColumn<QString>("sCase");
        QTest::addColumn<int>("lError");
        QTest::addColumn<bool>("fAsked");
        QTest::newRow("target locked") << "locked" << int(qbx::ErrDataFileLocked) << false;
        QTest::newRow("empty password") << "empty" << int(tmfw::ErrInvalidCall) << true;
        // The callback itself throws this number, and it has to come through the import unchanged.
        QTest::newRow("prompt fails") << "fails" << 126 << true;
    }
    void importStraightIntoADataFileThatFailsWritesNothing()
    {
        QFETCH(QString, sCase);
        QFETCH(int, lError);
        QFETCH(bool, fAsked);
        const QString sText = Path(QStringLiteral("fehlschlag.txt"));
        const QString sTarget = Path(QStringLiteral("fehlschlag.qbx"));
        const QString sBackup = Path(QStringLiteral("fehlschlag.bak"));
        QVERIFY(WriteBytes(sText, "[Bank]\nIBAN\n"));
        QFile::remove(sTarget);
        QFile::remove(sBackup);
        // Declared out here and not in the branch, because its lock has to last until the import
        // has run. In the other cases it stays empty and locks nothing.
        pDataFileParser holder;
        if (sCase == QLatin1String("locked"))
            Create(holder, sTarget, QStringLiteral("alt"), Tricky);
        else
            QVERIFY(WriteBytes(sTarget, "[Alt]\r\nbisherige Fassung"));
        // In every case a target exists beforehand, so "left as it was" means kept bytes and not
        // merely a missing file.
        const QByteArray before = ReadBytes(sTarget);

        pDataFileParser doc;
        doc.SetDataFilename(sTarget);
        bool fWasAsked = false;
        const auto e = ErrorOf([&] {
            doc.ImportToDataFile(sText, [&](QString& sPW) {
                fWasAsked = true;
                if (sCase == QLatin1String("fails"))
                    throw tmfw::FwError(126,
                                        QStringLiteral("Die Kennwörter stimmen nicht überein."));
                // Leaves the password empty, which is the whole of the "empty" case; "fails" has
                // thrown before it gets here and "locked" must never call the callback.
                sPW.clear();
            });
        });
        QVERIFY(e);
        QCOMPARE(e->Number(), lError);
        QCOMPARE(fWasAsked, fAsked);
        QCOMPARE(ReadBytes(sTarget), before);
        QVERIFY(!QFileInfo::exists(sBackup));
    }

    // An export holds every note in the clear: it is the writer's alone
    // (0600) also where it replaces a file others could read, and a link at
    // its name is followed only when it is the writer's own.
    void exportIsForTheWriterOnly()
    {
        const QString sPath = Path(QStringLiteral("export.qbx"));
        const QString sText = Path(QStringLiteral("offen.txt"));
        pDataFileParser doc;
        Create(doc, sPath, QStringLiteral("pw"), Tricky);
        QVERIFY(WriteBytes(sText, "alt"));
        // Mode 0644, as an older text file might well have. A save that kept it would leave the
        // exported notes readable by all.
        QVERIFY(QFile::setPermissions(sText, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ReadGroup | QFile::ReadOther));
        doc.SaveFileAsText(sText);
        QCOMPARE(Mode(sText), QFile::ReadOwner | QFile::WriteOwner);

        // The writer's own link: the file at its end is replaced.
        const QString sLink = Path(QStringLiteral("verknuepft.txt"));
        QVERIFY(QFile::link(sText, sLink));
        doc.SaveFileAsText(sLink);
        // The write goes to the file at the end of the link; the link itself must not be swapped
        // for a plain file.
        QVERIFY(QFileInfo(sLink).isSymLink());
        QVERIFY(ReadBytes(sText).startsWith("[Bank]"));

        // Only root can give a link to another user. The checks above have run by then, so a skip
        // loses just the part about a foreign link.
        if (::geteuid() != 0)
            QSKIP("needs root to plant a link as another user");
        const QString sVictim = Path(QStringLiteral("nur-root"));
        QVERIFY(WriteBytes(sVictim, "root-geheim"));
        const QString sForeign = Path(QStringLiteral("fremd.txt"));
        QVERIFY(QFile::link(sVictim, sForeign));
        // lchown changes the owner of the link itself; chown would follow it and give away the
        // victim file.
        QCOMPARE(::lchown(QFile::encodeName(sForeign).constData(), 65534, 65534), 0);
        const auto e = ErrorOf([&] { doc.SaveFileAsText(sForeign); });
        QVERIFY(e);
        QVERIFY2(e->Description().contains(QStringLiteral("anderen Benutzer")),
                 qPrintable(e->Description()));
        // A refusal has to come before anything is written: the target keeps its text and the link
        // stays in place.
        QCOMPARE(ReadBytes(sVictim), QByteArray("root-geheim"));
        QVERIFY(QFileInfo(sForeign).isSymLink());
    }

    // A data file in the plain-text form opens without a password; saved with a
    // password it gets a real header and opens as an enciphered file.
    void plainDataFileGetsAHeaderWhenSaved()
    {
        const QString sPath = Path(QStringLiteral("klartext.qbx"));
        // Blank lines before the first entry and mixed line ends, to show that the plain form is
        // recognised loosely. The last two bytes are "ä" in UTF-8.
        QVERIFY(WriteBytes(sPath, "\r\n  \n[A]\r\n1\r\n\r\n[B]\n\xc3\xa4"));
        pDataFileParser doc;
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        QVERIFY(qbxtest::Modal().vCalls.isEmpty());
        // The empty line between the entries is a separator and not part of the first text:
        // "1\r\n\r\n" before "[B]" gives "1".
        QCOMPARE(EntriesOf(doc), (Entries{{"A", "1"}, {"B", QStringLiteral("ä")}}));
        QVERIFY(!doc.IsEnciphered());
        QCOMPARE(doc.PW(), QString());
        // 1224 zero characters stand for "no header", so the text has its fixed length even where
        // the file had none.
        QCOMPARE(doc.HeaderText(), QString(1224, QChar(0)));
        // Without a password the data cannot be saved enciphered.
        const auto e = ErrorOf([&] { doc.SaveFile(true); });
        QVERIFY(e);
        QVERIFY(e->Source().contains(QStringLiteral("pDataFileParser.SaveFile")));
        QCOMPARE(ReadBytes(sPath), QByteArray("\r\n  \n[A]\r\n1\r\n\r\n[B]\n\xc3\xa4"));

        doc.SetPW(QStringLiteral("neu"));
        // Setting a password builds the header at once, before any save; a real one begins with 64
        // '#' characters in place of the zeros.
        QVERIFY(doc.HeaderText().startsWith(QString(64, QLatin1Char('#'))));
        doc.SaveFile(true);
        QVERIFY(doc.IsEnciphered());
        // The backup is the former plain file, so after this first enciphered save the notes still
        // stand in the clear in the ".bak".
        QCOMPARE(ReadBytes(Path(QStringLiteral("klartext.bak"))),
                 QByteArray("\r\n  \n[A]\r\n1\r\n\r\n[B]\n\xc3\xa4"));

        pDataFileParser back;
        ScriptPassword(QStringLiteral("neu"));
        QVERIFY(back.OpenFile(sPath, fNew));
        QCOMPARE(EntriesOf(back), EntriesOf(doc));
        QCOMPARE(back.HeaderText(), doc.HeaderText());
    }

    void cancelKeepsTheOpenFile()
    {
        const QString sA = Path(QStringLiteral("a.qbx"));
        const QString sB = Path(QStringLiteral("b.qbx"));
        pDataFileParser doc;
        // The same document makes both files, B first. A is therefore the one left open, while B
        // lies on disk with another password, ready to be asked for.
        Create(doc, sB, QStringLiteral("b"), {{"B", "b"}});
        Create(doc, sA, QStringLiteral("a"), Tricky);
        const QString sHeader = doc.HeaderText();
        cuDataFile* pData = doc.DataFile();

        // Both creations above showed the dialog. Without the reset, index 0 below would be the
        // one for B's creation and not the cancelled one.
        qbxtest::Modal().Reset();
        ScriptCancel();
        bool fNew = false;
        QVERIFY(!doc.OpenFile(sB, fNew));
        QVERIFY(!fNew);
        // With a file open the dialog offers no other files.
        QCOMPARE(qbxtest::Modal()
                     .CallsOf(QStringLiteral("frmPassword"))[0]
                     .vData.value(QStringLiteral("fAllowBrowseButton"))
                     .toBool(),
                 false);
        // The same object as before, not just equal data: callers that hold this pointer may go on
        // using it after a cancel.
        QCOMPARE(doc.DataFile(), pData);
        QCOMPARE(doc.DataFilename(), sA);
        QCOMPARE(doc.HeaderText(), sHeader);
        QCOMPARE(doc.PW(), QStringLiteral("a"));
        QCOMPARE(EntriesOf(doc), Tricky);
    }

    void askingForANewDataFile()
    {
        const QString sA = Path(QStringLiteral("frage.qbx"));
        QString sHeader;
        {
            pDataFileParser maker;
            Create(maker, sA, QStringLiteral("a"), Tricky);
            sHeader = maker.HeaderText();
        }
        pDataFileParser doc;
        ScriptNewDataFile();
        bool fNew = false;
        QVERIFY(doc.OpenFile(sA, fNew));
        // OpenFile returns true although nothing is loaded, so a caller has to look at fNew before
        // it uses DataFile(), which is null here. Name and header of the file asked about stay
        // set, but no password.
        QVERIFY(fNew);
        QVERIFY(!doc.DataFile());
        QCOMPARE(doc.DataFilename(), sA);
        QCOMPARE(doc.HeaderText(), sHeader);
        QCOMPARE(doc.PW(), QString());
    }

    // At start-up the dialog may name another file; a new pass then runs for
    // it, and a cancel there puts back the file offered first.
    void switchingToAnotherFile_data()
    {
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("password for the other file") << true;
        QTest::newRow("cancel for the other file") << false;
    }
    void switchingToAnotherFile()
    {
        QFETCH(bool, fConfirm);
        const QString sA = Path(QStringLiteral("erste.qbx"));
        const QString sB = Path(QStringLiteral("zweite.qbx"));
        QString sHeaderA;
        QString sHeaderB;
        {
            pDataFileParser maker;
            // The maker ends with B open and goes out of scope with the block, so neither file is
            // held when the document under test starts.
            Create(maker, sA, QStringLiteral("a"), {{"A", "a"}});
            sHeaderA = maker.HeaderText();
            Create(maker, sB, QStringLiteral("b"), Tricky);
            sHeaderB = maker.HeaderText();
        }
        // Needed for the count below: the maker's two creations recorded dialogs of their own.
        qbxtest::Modal().Reset();
        pDataFileParser doc;
        // Answers are used in the order they are scripted: the first dialog, for A, names B; the
        // second, for B, gets the password or the cancel.
        ScriptReload(sB);
        if (fConfirm)
            ScriptPassword(QStringLiteral("b"));
        else
            ScriptCancel();
        bool fNew = false;
        QCOMPARE(doc.OpenFile(sA, fNew), fConfirm);
        const auto calls = qbxtest::Modal().CallsOf(QStringLiteral("frmPassword"));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].vData.value(QStringLiteral("sDataFile")).toString(), sB);
        // Still no file is open in the second pass, so the user may go on to yet another one.
        QCOMPARE(calls[1].vData.value(QStringLiteral("fAllowBrowseButton")).toBool(), true);
        if (fConfirm) {
            QCOMPARE(doc.DataFilename(), sB);
            QCOMPARE(doc.HeaderText(), sHeaderB);
            QCOMPARE(EntriesOf(doc), Tricky);
        } else {
            // Name and header were B's while its dialog was up. After the cancel both have to be
            // A's again, or a later step would pair one file's name with the other's header.
            QCOMPARE(doc.DataFilename(), sA);
            QCOMPARE(doc.HeaderText(), sHeaderA);
            QVERIFY(!doc.DataFile());
        }
    }

    void newFile_data()
    {
        // fChoosePath false stands for a cancelled file dialog, which hands NewFile an empty name.
        // fConfirm is also the result expected from NewFile.
        QTest::addColumn<bool>("fChoosePath");
        QTest::addColumn<bool>("fExisting");
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("dialog cancelled") << false << false << false;
        QTest::newRow("password cancelled") << true << false << false;
        QTest::newRow("created") << true << false << true;
        QTest::newRow("existing file, password cancelled") << true << true << false;
        QTest::newRow("existing file replaced") << true << true << true;
    }
    void newFile()
    {
        QFETCH(bool, fChoosePath);
        QFETCH(bool, fExisting);
        QFETCH(bool, fConfirm);
        const QString sPath = Path(QStringLiteral("neudatei.qbx"));
        const QString sBackup = Path(QStringLiteral("neudatei.bak"));
        QFile::remove(sPath);
        QFile::remove(sBackup);
        if (fExisting) {
            pDataFileParser maker;
            Create(maker, sPath, QStringLiteral("alt"), Tricky);
            // The maker's own dialog is dropped so that the counts below concern NewFile alone.
            qbxtest::Modal().Reset();
        }
        const QByteArray old = ReadBytes(sPath);

        // With no path chosen nothing is scripted, because no password dialog may appear.
        if (fConfirm)
            ScriptPassword(QStringLiteral("neu"));
        else if (fChoosePath)
            ScriptCancel();

        // No path chosen: the caller has nothing to create.
        pDataFileParser doc;
        QCOMPARE(doc.NewFile(fChoosePath ? sPath : QString()), fConfirm);
        // Shows that the scripted answer was really used. A NewFile that returned false without
        // asking would leave it waiting.
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), 0);
        if (!fChoosePath)
            QVERIFY(qbxtest::Modal().CallsOf(QStringLiteral("frmPassword")).isEmpty());
        // Replacing an existing file through NewFile keeps no backup, which is why the old bytes
        // must survive every cancel.
        QVERIFY(!QFile::exists(sBackup));
        if (!fConfirm) {
            QVERIFY(!doc.DataFile());
            // Cancelling never costs the file that stood under the name.
            QCOMPARE(ReadBytes(sPath), old);
            return;
        }
        QCOMPARE(doc.DataFilename(), sPath);
        // Just the starter entry: of the five entries the old file held none may be left.
        QCOMPARE(EntriesOf(doc).size(), 1);
        pDataFileParser back;
        // Only the new password is given, so the file must have a header made for it and not the
        // one of the file it replaced.
        ScriptPassword(QStringLiteral("neu"));
        bool fNew = false;
        QVERIFY(back.OpenFile(sPath, fNew));
        QCOMPARE(EntriesOf(back), EntriesOf(doc));
    }

    // A dialog that fails is reported at once and counts as a cancel.
    void failingPasswordDialogIsShownAndCancels()
    {
        const QString sA = Path(QStringLiteral("dialogfehler.qbx"));
        {
            pDataFileParser maker;
            Create(maker, sA, QStringLiteral("a"), Tricky);
        }
        qbxtest::Modal().Reset();
        const QString sFailure = QStringLiteral("Das Formular kann nicht angezeigt werden.");
        // Makes the dialog throw instead of answering, as if the form could not be shown at all.
        qbxtest::Modal().ScriptFormFailure(QStringLiteral("frmPassword"),
                                           tmfw::FwError(tmfw::ErrInvalidCall, sFailure));
        pDataFileParser doc;
        bool fNew = false;
        QVERIFY(!doc.OpenFile(sA, fNew));
        // The error must not lead to another try: one dialog, one message box, and OpenFile
        // returns false instead of throwing.
        QCOMPARE(qbxtest::Modal().CallsOf(QStringLiteral("frmPassword")).size(), 1);
        const auto boxes = qbxtest::Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].sText.contains(sFailure), qPrintable(boxes[0].sText));
        // The message also names the routine in which the error was caught, which is the only hint
        // to its place in the program.
        QVERIFY(boxes[0].sText.contains(QStringLiteral("pDataFileParser.PWQuery")));
        QCOMPARE(boxes[0].lStyle, int(tmfw::MbIconStop));
        QVERIFY(!doc.DataFile());
    }

    // No write leaves a data file that could not be opened again: data of no
    // entry are refused with the reason, and the file stays as it was.
    void dataOfNoEntryAreNotSaved()
    {
        const QString sPath = m_dir.filePath(QStringLiteral("leer.qbx"));
        pDataFileParser doc;
        ScriptPassword(QStringLiteral("geheim"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        // The file as created, with its starter entry. Both refused saves below must leave exactly
        // these bytes.
        const QByteArray before = ReadBytes(sPath);
        doc.DataFile()->Sections().Clear();
        // Both ways of writing are tried on the same path. The text export would go over the data
        // file itself, so it needs the same refusal as the enciphered save.
        for (const auto& save : std::initializer_list<std::function<void()>>{
                 [&] { doc.SaveFile(true); }, [&] { doc.SaveFileAsText(sPath); }}) {
            const std::optional<tmfw::FwError> e = ErrorOf(save);
            QVERIFY(e);
            QVERIFY2(e->Description().contains(QStringLiteral("keinen Eintrag")),
                     qPrintable(e->Description()));
            QCOMPARE(ReadBytes(sPath), before);
        }
    }

    // A data file that holds no entry says which file it is.
    void fileWithoutEntriesIsNamed()
    {
        const QString sPath = Path(QStringLiteral("ohne.qbx"));
        // A lone opening bracket has no subject and no closing bracket, so it does not begin an
        // entry.
        QVERIFY(WriteBytes(sPath, "[\r\n"));
        pDataFileParser doc;
        bool fNew = false;
        // An unreadable file is an error and not a false result; false from OpenFile is kept for
        // cancels and empty names.
        const std::optional<tmfw::FwError> e = ErrorOf([&] { doc.OpenFile(sPath, fNew); });
        QVERIFY(e);
        QVERIFY2(e->Description().contains(QStringLiteral("'%1'").arg(sPath)),
                 qPrintable(e->Description()));
    }

    // What an open or a merge of another file refuses says what it found, in
    // the words the program uses: entries, not sections; a body without its
    // header is no question of a missing password.
    void refusalSaysWhatItFound_data()
    {
        // sSays must be in the message and sNot must not: "Sektion" is the program's inner word
        // for an entry, and "Kennwort" would send the user after a password that cannot help.
        QTest::addColumn<QString>("sHow");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sSays");
        QTest::addColumn<QString>("sNot");
        const QString sNoEntry = QStringLiteral("enthält keine Einträge. Ein Eintrag beginnt mit "
                                                "einer Zeile der Form „[Betreff]“.");
        // The three contents run once through an open and once through a merge, six rows in all,
        // so that both ways refuse in the same words.
        for (const char* szHow : {"open", "merge"}) {
            QTest::addRow("%s, an empty subject line only", szHow)
                << szHow << QByteArray("[\r\n") << sNoEntry << "Sektion";
            QTest::addRow("%s, unclosed subject lines only", szHow)
                << szHow << QByteArray("[A\r\n[\r\n") << sNoEntry << "Sektion";
            QTest::addRow("%s, enciphered body without its header", szHow)
                << szHow << QByteArray("****TMCNF****\r\nAbCdEf0123456789")
                << QStringLiteral("ist keine lesbare Datendatei. Sie beginnt weder mit dem "
                                  "Dateikopf einer Datendatei noch mit einem Eintrag")
                << "Kennwort";
        }
    }
    void refusalSaysWhatItFound()
    {
        QFETCH(QString, sHow);
        QFETCH(QByteArray, content);
        QFETCH(QString, sSays);
        QFETCH(QString, sNot);
        const QString sPath = Path(QStringLiteral("abgelehnt.qbx"));
        QVERIFY(WriteBytes(sPath, content));
        pDataFileParser doc;
        std::optional<tmfw::FwError> e;
        if (sHow == QLatin1String("open")) {
            bool fNew = false;
            e = ErrorOf([&] { doc.OpenFile(sPath, fNew); });
            // A refused open leaves an empty document, not one half filled.
            QVERIFY(!doc.DataFile());
        } else {
            // A merge needs an open document to merge into. The check after it shows that a
            // refused file changes none of the entries already there.
            Create(doc, Path(QStringLiteral("zusammen.qbx")), QStringLiteral("pw"), Tricky);
            qbx::MergeReport report;
            e = ErrorOf([&] { (void)doc.MergeFile(sPath, QDate(2027, 1, 4), report); });
            QCOMPARE(EntriesOf(doc), Tricky);
        }
        QVERIFY(e);
        // The path and the reason are compared as one piece, so the sentence has to start with the
        // file's name and go straight on to what was found.
        QVERIFY2(e->Description().contains(QStringLiteral("Die Datei '%1' ").arg(sPath) + sSays),
                 qPrintable(e->Description()));
        QVERIFY2(!e->Description().contains(sNot), qPrintable(e->Description()));
    }

    // A save that may not write where the data file is says what to do
    // instead: a read-only data file, and a folder in which the writer may
    // not make files (as a second user, since root may everywhere).
    void refusedSaveSaysWhatToDo_data()
    {
        QTest::addColumn<bool>("fFolder");
        QTest::newRow("read-only data file") << false;
        QTest::newRow("folder of another user") << true;
    }
    void refusedSaveSaysWhatToDo()
    {
        QFETCH(bool, fFolder);
        // Compared with the end of the message: the reason comes first and the advice is the last
        // thing read.
        const QString sAdvice =
            QStringLiteral("Speichern Sie die Daten mit „Speichern unter“ an einem anderen Ort.");
        pDataFileParser doc;
        Create(doc, Path(QStringLiteral("schreibgeschuetzt.qbx")), QStringLiteral("pw"), Tricky);
        if (!fFolder) {
            // This row has no root check. File modes do not stop root, so there the save has to
            // respect the read-only mode by itself and cannot wait for the system to refuse.
            QVERIFY(QFile::setPermissions(doc.DataFilename(), QFile::ReadOwner));
            const auto e = ErrorOf([&] { doc.SaveFile(true); });
            // The write permission is given back before the result is looked at, so that a failing
            // check does not leave a read-only file for later.
            QVERIFY(QFile::setPermissions(doc.DataFilename(),
                                          QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(e);
            QVERIFY2(e->Description().endsWith(sAdvice), qPrintable(e->Description()));
            return;
        }
        if (::geteuid() != 0)
            QSKIP("needs root to act as a second user");
        // The target lies in a folder of its own, so the refusal concerns the place the data are
        // to go and not the file they came from.
        const QString sTarget = Path(QStringLiteral("fremder-ordner/neu.qbx"));
        QVERIFY(QDir().mkpath(Path(QStringLiteral("fremder-ordner"))));
        // Root's folder, which the second user may enter but not write.
        for (const QString& sFolder : {m_dir.path(), Path(QStringLiteral("fremder-ordner"))})
            QVERIFY(QFile::setPermissions(sFolder, QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
        // Giving up root cannot be undone within a process. A child does it, with its own copy of
        // the open document, and the parent stays root for the remaining tests.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The group has to change first: once the user is no longer root, the process may not
            // change it any more.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(97);
            // The child reports only through its exit code: 0 for the expected advice, 1 for no
            // error at all, 2 for another message, 97 if it could not change user. It leaves with
            // _exit, so no destructor runs in it and the temporary folder stays for the parent.
            const auto e = ErrorOf([&] { doc.SaveAs(sTarget); });
            ::_exit(!e ? 1 : e->Description().endsWith(sAdvice) ? 0 : 2);
        }
        int nStatus = 0;
        ::waitpid(pid, &nStatus, 0);
        // A child killed by a signal has no exit code to read, so that case has to be told apart
        // first.
        QVERIFY(WIFEXITED(nStatus));
        QCOMPARE(WEXITSTATUS(nStatus), 0);
        QVERIFY(!QFileInfo::exists(sTarget));
    }

    // A data file is written through a link only when the link is the
    // writer's or root's, and never created through a link whose target is
    // missing: as root, a link a user planted must not steer the write (or
    // its lock file) into another file.
    void dataFileWritesFollowOnlyOwnLinks_data()
    {
        QTest::addColumn<QString>("sHow");
        QTest::newRow("save as onto another user's link") << "foreign";
        QTest::newRow("save as onto a dangling link") << "dangling";
        QTest::newRow("new data file at a dangling link") << "new";
    }
    void dataFileWritesFollowOnlyOwnLinks()
    {
        QFETCH(QString, sHow);
        // The file the link points at. It has no extension, so its lock file would be
        // .ziel-foreign.lock, for example, which the last check looks for.
        const QString sVictim = Path(QStringLiteral("ziel-") + sHow);
        QFile::remove(sVictim);
        const QString sLink = Path(QStringLiteral("link-") + sHow + QStringLiteral(".qbx"));
        QFile::remove(sLink);
        // Only here does the target exist, so the refusal is about the link's owner. In the other
        // two rows the link is the tester's own and is refused because nothing stands at its end.
        if (sHow == QLatin1String("foreign")) {
            if (::geteuid() != 0)
                QSKIP("needs root to plant a link as another user");
            QVERIFY(WriteBytes(sVictim, "root-geheim"));
            QVERIFY(QFile::link(sVictim, sLink));
            QCOMPARE(::lchown(QFile::encodeName(sLink).constData(), 65534, 65534), 0);
        } else {
            QVERIFY(QFile::link(sVictim, sLink));
        }
        pDataFileParser doc;
        std::optional<tmfw::FwError> e;
        if (sHow == QLatin1String("new")) {
            ScriptPassword(QStringLiteral("pw"));
            e = ErrorOf([&] { doc.NewFile(sLink); });
        } else {
            // SaveAs needs an open document, which is made under a name apart from link and target
            // so that its own lock file cannot be mistaken for one of theirs.
            Create(doc, Path(QStringLiteral("quelle-") + sHow + QStringLiteral(".qbx")),
                   QStringLiteral("pw"), Tricky);
            e = ErrorOf([&] { doc.SaveAs(sLink); });
        }
        QVERIFY(e);
        QVERIFY2(e->Description().contains(QStringLiteral("symbolische Verknüpfung")),
                 qPrintable(e->Description()));
        // The link must be neither followed nor replaced by a plain file.
        QVERIFY(QFileInfo(sLink).isSymLink());
        if (sHow == QLatin1String("foreign"))
            QCOMPARE(ReadBytes(sVictim), QByteArray("root-geheim"));
        else
            QVERIFY(!QFileInfo::exists(sVictim));
        // No lock file beside the link's target either.
        QVERIFY(
            !QFileInfo::exists(Path(QStringLiteral(".ziel-") + sHow + QStringLiteral(".lock"))));
    }

    // An import replaces a data file, never another kind of file that a
    // wrong name (or a link of the writer's) points at: it says what it found,
    // before a password is asked for, and the file stays.
    void importReplacesOnlyADataFile()
    {
        const QString sText = Path(QStringLiteral("neu.txt"));
        QVERIFY(WriteBytes(sText, "[A]\r\n1"));
        // The content has neither a data file's header nor a line that begins an entry, so it can
        // be told from a data file by what it holds, whatever its name.
        const QString sTarget = Path(QStringLiteral("passwd"));
        QVERIFY(WriteBytes(sTarget, "root:x:0:0:root:/root:/bin/bash\n"));
        pDataFileParser doc;
        doc.SetDataFilename(sTarget);
        bool fAsked = false;
        const auto e = ErrorOf([&] {
            doc.ImportToDataFile(sText, [&](QString& sPW) {
                fAsked = true;
                sPW = QStringLiteral("pw");
            });
        });
        QVERIFY(e);
        QVERIFY2(e->Description().contains(QStringLiteral("keine Datendatei")),
                 qPrintable(e->Description()));
        // A refusal after the prompt would have the user think up a password for nothing.
        QVERIFY(!fAsked);
        QCOMPARE(ReadBytes(sTarget), QByteArray("root:x:0:0:root:/root:/bin/bash\n"));
    }

    // An import refuses subjects that would look like one in the list, or
    // not at all, naming the entry; a data file that already holds such
    // subjects opens with all of them.
    void importRefusesSubjectsThatLookAlike_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("sRefusal");
        // "Ä" as one character against "a" with a combining mark: the two differ in form and in
        // case, so both must be evened out before comparing. The message has to name the first and
        // third entries and not "B" between them.
        QTest::newRow("precomposed and combining umlaut")
            << Entries{{QStringLiteral("\u00c4rger"), "1"},
                       {"B", "2"},
                       {QStringLiteral("a\u0308rger"), "3"}}
            << QStringLiteral("'[\u00c4rger]' und '[a\u0308rger]' haben Betreffzeilen, die "
                              "gleich aussehen");
        // U+AC00 is the composed form of U+1100 followed by U+1161; the two are canonically
        // equivalent and are drawn alike.
        QTest::newRow("Hangul syllable and its letters")
            << Entries{{QStringLiteral("\uac00"), "1"}, {QStringLiteral("\u1100\u1161"), "2"}}
            << QStringLiteral("gleich aussehen");
        QTest::newRow("blank at the end")
            << Entries{{"Bank", "1"}, {"Bank ", "2"}}
            << QStringLiteral("'[Bank]' und '[Bank ]' haben Betreffzeilen, die gleich aussehen");
        // The no-break space is not an ASCII blank, so dropping only those at the ends would let
        // this pair through.
        QTest::newRow("no-break space at the start, other case")
            << Entries{{"Bank", "1"}, {QStringLiteral("\u00a0bank"), "2"}}
            << QStringLiteral("'[Bank]' und '[\u00a0bank]' haben");
        // One such subject is enough for a refusal: it is invisible in the list even without a
        // double.
        QTest::newRow("blanks only")
            << Entries{{"A", "1"}, {" \t ", "2"}}
            << QStringLiteral("Die Betreffzeile darf nicht nur aus Leerzeichen bestehen.");
    }
    void importRefusesSubjectsThatLookAlike()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, sRefusal);
        // Written by hand in the plain form, so that the subjects reach the import unchecked. The
        // pair with the blank gives "[Bank]\r\n1\r\n[Bank ]\r\n2\r\n".
        QByteArray text;
        for (const auto& [sName, sValue] : entries)
            text += '[' + sName.toUtf8() + "]\r\n" + sValue.toUtf8() + "\r\n";
        const QString sText = Path(QStringLiteral("gleich.txt"));
        QVERIFY(WriteBytes(sText, text));

        const QString sTarget = Path(QStringLiteral("gleich.qbx"));
        QFile::remove(sTarget);
        pDataFileParser direct;
        direct.SetDataFilename(sTarget);
        bool fAsked = false;
        const auto e = ErrorOf([&] {
            direct.ImportToDataFile(sText, [&](QString& sPW) {
                fAsked = true;
                sPW = QStringLiteral("pw");
            });
        });
        QVERIFY(e);
        QVERIFY2(e->Description().contains(sRefusal), qPrintable(e->Description()));
        QVERIFY(!fAsked);
        // The target was removed above, so a file here would mean that the import had begun to
        // write before it checked the subjects.
        QVERIFY(!QFileInfo::exists(sTarget));

        pDataFileParser doc;
        const auto eDoc = ErrorOf([&] { doc.OpenUncryptedFile(sText); });
        QVERIFY(eDoc);
        // The straight import and the one into the document must refuse with the same words,
        // whichever way the user took.
        QCOMPARE(eDoc->Description(), e->Description());
        QVERIFY(!doc.DataFile());

        // A data file that holds them from before opens with all of them.
        Create(doc, sTarget, QStringLiteral("pw"), entries);
        pDataFileParser again;
        ScriptPassword(QStringLiteral("pw"));
        bool fNew = false;
        QVERIFY(again.OpenFile(sTarget, fNew));
        QCOMPARE(EntriesOf(again), entries);
    }
};

// The moc output is included after the class because a class with Q_OBJECT declared in a .cpp file
// needs its generated code in the same translation unit.
QBX_TEST_MAIN(TestDocument)
#include "tst_document.moc"
