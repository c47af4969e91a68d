// Bad input ends in a clear error and costs nothing: every failed open,
// import or save leaves the document's data, name, header record and password
// as they were, and the files on disk untouched.
#include "DataStoreTestUtil.h"

#include "mDataFileMsg.h"
#include "pDataFileParser.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

using namespace dstest;

namespace {

// Everything of the document a failure must leave alone.
struct DocState
{
    // Compared as an address: a failed call must keep the same data file object, not put an equal
    // one in its place.
    cuDataFile* pData = nullptr;
    QString sText;
    QString sName;
    QString sHeader;
    QString sPW;
    bool fEnciphered = false;

    // Takes a snapshot by value, so later changes to the document do not reach it. Without a data
    // file the text stays null and pData records the difference.
    static DocState Of(pDataFileParser& doc)
    {
        DocState st;
        st.pData = doc.DataFile();
        st.sText = doc.DataFile() ? doc.DataFile()->GetText() : QString();
        st.sName = doc.DataFilename();
        st.sHeader = doc.HeaderText();
        st.sPW = doc.PW();
        st.fEnciphered = doc.IsEnciphered();
        return st;
    }
    // Compares member by member in the order declared. A field added to the struct joins the
    // comparison by itself, but Of() has to fill it, or it compares equal in both snapshots.
    bool operator==(const DocState&) const = default;
};

// The process's highest resident memory so far, in KiB, taken from the "VmHWM" line that Linux
// keeps: "VmHWM:   51200 kB" gives 51200. Where the file or the line is missing the result is -1.
qint64 PeakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+)"))
                       .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Writing "5" to clear_refs makes Linux set the peak back to what is resident now. Without it a
// peak from an earlier step would hide the growth a test wants to measure. False where the file
// cannot be opened for writing, as on systems without /proc.
bool ResetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The framework with a keyed transform that gives back a text one character
// off when it opens an envelope: the fault the save check exists for.
class FaultyStringTools final : public tmfw::IStringTools
{
public:
    // Only a reference is kept, so the real tools must outlive this object. KeyedTransform and
    // KeyedSealInPlace change an outcome; the other methods forward as they are.
    explicit FaultyStringTools(tmfw::IStringTools& real) : m(real) {}
    QString EnsureTrailing(const QString& a, const QString& b) override
    {
        return m.EnsureTrailing(a, b);
    }
    void AppendWithSeparator(QString& t, const QString& a, const QString& s, bool f) override
    {
        m.AppendWithSeparator(t, a, s, f);
    }
    QString Enclose(const QString& a, const QString& b) override { return m.Enclose(a, b); }
    QString StripEnclosure(const QString& a, const QString& b) override
    {
        return m.StripEnclosure(a, b);
    }
    // The direction is told by the input: an envelope coming in means opening, so the lowest bit
    // of the last byte is turned, and a text ending in "t" (0x74) ends in "u" (0x75). Sealing a
    // plain text passes through unchanged. An empty result is left alone, since it has no last
    // byte to index.
    QByteArray KeyedTransform(const QByteArray& text, const QString& sKey,
                              const QByteArray& context, const QByteArray& masterSalt) override
    {
        QByteArray out = m.KeyedTransform(text, sKey, context, masterSalt);
        if (m.IsKeyedEnvelope(text) && !out.isEmpty())
            out[out.size() - 1] = char(out[out.size() - 1] ^ 1);
        return out;
    }
    QByteArrayView KeyedOpenInPlace(QByteArray& data, qsizetype lOffset, const QString& sKey,
                                    const QByteArray& context) override
    {
        return m.KeyedOpenInPlace(data, lOffset, sKey, context);
    }
    // Sealed, but the envelope's own proof found it opening to another text.
    bool KeyedSealInPlace(QByteArray& data, const QByteArray& prefix, const QString& sKey,
                          const QByteArray& context, const QByteArray& masterSalt) override
    {
        // The real sealing still runs, so data is left as a true seal leaves it. Its own result is
        // dropped, and the caller hears false whatever it was.
        m.KeyedSealInPlace(data, prefix, sKey, context, masterSalt);
        return false;
    }
    QByteArray KeyedVerifier(const QString& sKey, const QByteArray& salt) override
    {
        return m.KeyedVerifier(sKey, salt);
    }
    bool IsKeyedEnvelope(const QByteArray& t) override { return m.IsKeyedEnvelope(t); }
    tmfw::KeyedEnvelopeInfo DescribeKeyedEnvelope(const QByteArray& t) override
    {
        return m.DescribeKeyedEnvelope(t);
    }
    void ClearKeyCache() override { m.ClearKeyCache(); }
    quint64 KeyDerivations() const override { return m.KeyDerivations(); }
    bool FileExists(const QString& s) override { return m.FileExists(s); }
    bool SameFile(const QString& a, const QString& b) override { return m.SameFile(a, b); }
    bool FolderExists(const QString& s) override { return m.FolderExists(s); }
    QByteArray ReadTextFile(const QString& s) override { return m.ReadTextFile(s); }
    void WriteTextFile(const QString& s, const QByteArray& t) override { m.WriteTextFile(s, t); }
    void WritePrivateTextFile(const QString& s, const QByteArray& t) override
    {
        m.WritePrivateTextFile(s, t);
    }
    void CheckWriteTextFile(const QString& s, qint64 l) override { m.CheckWriteTextFile(s, l); }
    QByteArray ReadTextFileStamped(const QString& s, tmfw::FileStamp& st) override
    {
        return m.ReadTextFileStamped(s, st);
    }
    tmfw::FileStamp FileStampOf(const QString& s) override { return m.FileStampOf(s); }
    bool WriteTextFileChecked(const QString& s, const QByteArray& t, const tmfw::FileStamp* p,
                              tmfw::FileStamp& w, const std::function<QString()>& n,
                              QString* a) override
    {
        return m.WriteTextFileChecked(s, t, p, w, n, a);
    }
    bool KeepAsBackup(const QString& f, const QString& b, const tmfw::FileStamp* p,
                      tmfw::FileStamp& a) override
    {
        return m.KeepAsBackup(f, b, p, a);
    }
    std::unique_ptr<tmfw::IFileLock> TryLockFile(const QString& s) override
    {
        return m.TryLockFile(s);
    }
    void RemoveWriteLeftovers(const QString& s) override { m.RemoveWriteLeftovers(s); }
    void RemoveExportLeftovers(const QString& s) override { m.RemoveExportLeftovers(s); }
    QString FolderPart(const QString& s, bool f) override { return m.FolderPart(s, f); }
    QString FileBaseName(const QString& s) override { return m.FileBaseName(s); }
    QString FileNamePart(const QString& s, bool f) override { return m.FileNamePart(s, f); }
    QString AnsiToText(const QByteArray& b) override { return m.AnsiToText(b); }
    QByteArray TextToAnsi(const QString& s) override { return m.TextToAnsi(s); }
    QString DecodeText(const QByteArray& b) override { return m.DecodeText(b); }
    QByteArray AnsiToUtf8(const QByteArray& b) override { return m.AnsiToUtf8(b); }

private:
    tmfw::IStringTools& m;
};

// Stands in for the application's framework and replaces nothing but the string tools. It is its
// own ILibrary, so Library() can hand out *this and StringTools() leads to the faulty ones, while
// errors, settings and dialogs stay those of the real framework and share its state.
class FaultyFramework final : public tmfw::IFramework, private tmfw::ILibrary
{
public:
    // Takes the string tools from the real framework once, at construction. Both references are
    // borrowed, so real must live as long as this object.
    explicit FaultyFramework(tmfw::IFramework& real) : m(real), m_st(real.Library().StringTools())
    {
    }
    tmfw::IErrorSettings& ErrorSettings() override { return m.ErrorSettings(); }
    tmfw::IErrorService& Errors() override { return m.Errors(); }
    tmfw::ILibrary& Library() override { return *this; }
    tmfw::ISettingsServices& Settings() override { return m.Settings(); }
    tmfw::IDialogs& Dialogs() override { return m.Dialogs(); }
    tmfw::ISystemTools& System() override { return m.System(); }
    tmfw::IStartupTools& Startup() override { return m.Startup(); }
    std::unique_ptr<tmfw::IFileOperation> NewFileOperation() override
    {
        return m.NewFileOperation();
    }
    std::unique_ptr<tmfw::IErrorService> NewErrorService() override { return m.NewErrorService(); }
    void SetModalHandler(tmfw::IModalHandler* p) override { m.SetModalHandler(p); }

private:
    // Private here, yet reached through the ILibrary reference that Library() returns.
    tmfw::IStringTools& StringTools() override { return m_st; }
    tmfw::IFileDialogs& FileDialogs() override { return m.Library().FileDialogs(); }
    tmfw::IRegistry& Registry() override { return m.Library().Registry(); }
    tmfw::ISpecialFolders& SpecialFolders() override { return m.Library().SpecialFolders(); }

    tmfw::IFramework& m;
    FaultyStringTools m_st;
};

} // namespace

// Every case measures against m_sGood and its bytes in m_good, so no test may save to that path:
// those that save work on a copy or give the document another file name first. QtTest runs
// initTestCase before the _data functions, which is why these can build their rows from m_good.
class TestBadInput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_sGood;   // the data file open before each case
    QByteArray m_good; // its bytes
    // The leading part of m_good that accepts the password "gut". Put before another body, it gets
    // a case past the password check, so that the body is what fails.
    QByteArray m_goodHeader;
    QByteArray m_otherBody; // a body sealed under another password

    QString Path(const QString& sName) const { return m_dir.filePath(sName); }

    // A document with m_sGood open.
    void OpenGood(pDataFileParser& doc)
    {
        // Scripted before the open, which asks for it. The reset at the end clears the record, so
        // a test that checks for dialogs afterwards sees just its own.
        ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(m_sGood, fNew));
        QCOMPARE(doc.DataFile()->Sections().Count(), 2);
        qbxtest::Modal().Reset();
    }

    // Builds a file whose header and envelope are both sound under "gut". What the open then
    // objects to can only be the plain text inside.
    QByteArray Sealed(const QByteArray& plain) const
    {
        return m_goodHeader + St().KeyedTransform(plain, QStringLiteral("gut"));
    }

private slots:
    void initTestCase()
    {
        m_sGood = Path(QStringLiteral("gut.qbx"));
        pDataFileParser maker;
        ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        // Nothing exists at this path yet, so the open starts a new document. It brings one
        // section of its own; with "Zweiter" added that makes the 2 that OpenGood counts.
        QVERIFY(maker.OpenFile(m_sGood, fNew));
        maker.DataFile()->Sections().Add(QStringLiteral("Zweiter")).SetValue(QStringLiteral("x"));
        maker.SaveFile(false);
        m_good = ReadBytes(m_sGood);
        // The header takes the first 1224 bytes and the sealed body starts right behind it. The
        // offsets into m_good further down build on this length.
        m_goodHeader = m_good.left(1224);
        // Sealed under "anders". Behind m_goodHeader it gives a file whose header accepts "gut"
        // while its body does not open with it.
        m_otherBody = St().KeyedTransform("[Anderer]\r\nText", QStringLiteral("anders"));
    }

    // Runs before each data row, not just before each test function, so nothing scripted or
    // recorded by one row counts in the next.
    void init() { qbxtest::Modal().Reset(); }

    // Every refusal says in plain words why the file is no readable data file;
    // a damaged body keeps the number 1163 but never sends the user to check a
    // password the header has accepted.
    void openingBadDataFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sName"); // "" = the file below, else a path to try
        QTest::addColumn<int>("lError");
        QTest::addColumn<QString>("sWhy"); // part of the message
        QTest::addColumn<bool>("fAsked");  // the password was asked for

        // Index 1224 + 57 + 10 = 1291 lies behind the header and the 57 bytes of envelope
        // parameters. Those stay sound, so the password is asked for and the fault shows up only
        // when the body is opened.
        QByteArray flipped = m_good;
        flipped[1224 + 57 + 10] = char(flipped[1224 + 57 + 10] ^ 0x01);
        // The two envelope cases change one parameter byte each, at 1224 + 9 and 1224 + 8. They
        // are expected to be refused before the password is asked for.
        QByteArray badParams = m_good;
        badParams[1224 + 9] = char(17); // opslimit above what readers accept
        QByteArray badAlgorithm = m_good;
        badAlgorithm[1224 + 8] = char(9);
        // Byte 411 lies inside the 1224 bytes of the header. The damage has to be noticed there,
        // as a type mismatch and with no question for a password.
        QByteArray field3 = m_good;
        field3[411] = 'x';
        // The last three of these texts share the number 1163. The wording alone tells a missing
        // body, a damaged one and bad envelope parameters apart, so the rows check it as well as
        // the number.
        const QString sNoData = QStringLiteral("ist keine lesbare Datendatei");
        const QString sMissing = QStringLiteral("fehlt der verschlüsselte Inhalt");
        const QString sDamaged = QStringLiteral("Das Kennwort passt zu ihrem Dateikopf");
        const QString sParams = QStringLiteral("Angaben am Anfang ihres verschlüsselten Inhalts");

        QTest::newRow("empty file") << QByteArray() << "" << int(tmfw::ErrTypeMismatch)
                                    << sNoData + ". Sie ist leer." << false;
        QTest::newRow("spaces only") << QByteArray(40, ' ') << "" << int(tmfw::ErrTypeMismatch)
                                     << QStringLiteral("nur Leerzeichen") << false;
        QTest::newRow("a text that is no data file")
            << QByteArray("Einkaufsliste\r\nBrot") << "" << int(tmfw::ErrTypeMismatch)
            << QStringLiteral("weder mit dem Dateikopf einer Datendatei") << false;
        QTest::newRow("damaged field 3") << field3 << "" << int(tmfw::ErrTypeMismatch)
                                         << QStringLiteral("Dateikopf ist beschädigt") << false;
        // From here on the faults sit inside a sealed body. They can be seen only once it is open,
        // hence fAsked is true for these rows.
        QTest::newRow("no entry line")
            << Sealed("nur Text\r\nohne Eintrag") << "" << 1156 << QString() << true;
        QTest::newRow("only spaces in body") << Sealed("   ") << "" << 1157 << QString() << true;
        // Subjects count as equal without regard to case: "Konto" and "KONTO" collide.
        QTest::newRow("subject twice")
            << Sealed("[Konto]\r\n1\r\n[KONTO]\r\n2") << "" << 1166 << QString() << true;
        // The bytes C3 84 and C3 A4 are "Ä" and "ä" in UTF-8, so the comparison has to fold case
        // beyond ASCII too.
        QTest::newRow("subject twice, umlauts")
            << Sealed("[\xc3\x84rger]\r\n[\xc3\xa4rger]") << "" << 1166 << QString() << true;
        // A plain text without the header is read as a data file as well, and then no password is
        // asked for.
        QTest::newRow("subject twice without header")
            << QByteArray("[A]\r\n1\r\n\r\n[a]\r\n2") << "" << 1166 << QString() << false;
        QTest::newRow("envelope mark")
            << Sealed("****TMCNF****\r\n[A]") << "" << 1161 << QString() << true;
        // Here the mark is also followed directly by the entry, with no line break between them.
        QTest::newRow("envelope mark, other case")
            << Sealed("****tMcNf****[A]") << "" << 1161 << QString() << true;
        // 1000 bytes end within the 1224 of the header, and the file is reported like one that has
        // a header and no body.
        QTest::newRow("shorter than the header")
            << m_good.left(1000) << "" << 1163 << sMissing << false;
        QTest::newRow("header without body") << m_goodHeader << "" << 1163 << sMissing << false;
        // The header and the envelope parameters are whole, so the password is still asked for.
        // The five lost bytes come to light when the body is opened.
        QTest::newRow("body cut short")
            << m_good.left(m_good.size() - 5) << "" << 1163 << sDamaged << true;
        QTest::newRow("byte flipped") << flipped << "" << 1163 << sDamaged << true;
        QTest::newRow("envelope parameters out of range")
            << badParams << "" << 1163 << sParams << false;
        QTest::newRow("unknown algorithm") << badAlgorithm << "" << 1163 << sParams << false;
        QTest::newRow("another password's body")
            << m_goodHeader + m_otherBody << "" << 1163 << sDamaged << true;
        // A readable text behind the header counts as a missing sealed body and is not taken as
        // content.
        QTest::newRow("body not enciphered") << m_goodHeader + "[A]\r\nText"
                                             << "" << 1163 << sMissing << false;
        // The test function makes this folder itself before each row.
        QTest::newRow("folder") << QByteArray() << Path(QStringLiteral("ordner.qbx"))
                                << int(tmfw::ErrPathFileAccess) << QString() << false;
        QTest::newRow("missing folder") << QByteArray() << Path(QStringLiteral("fehlt/x.qbx"))
                                        << int(tmfw::ErrPathNotFound) << QString() << false;
        // A file in the place of a folder has to be reported like a folder that does not exist.
        QTest::newRow("folder is a file") << QByteArray() << m_sGood + QStringLiteral("/x.qbx")
                                          << int(tmfw::ErrPathNotFound) << QString() << false;
    }
    void openingBadDataFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, sName);
        QFETCH(int, lError);
        QFETCH(QString, sWhy);
        QFETCH(bool, fAsked);
        // mkpath also succeeds when the folder is already there, so running it for every row does
        // no harm.
        QDir(m_dir.path()).mkpath(QStringLiteral("ordner.qbx"));
        const QString sPath = sName.isEmpty() ? Path(QStringLiteral("schlecht.qbx")) : sName;
        // Rows with a path of their own have no content to write; writing here would spoil the
        // missing or blocked path they are about.
        if (sName.isEmpty())
            QVERIFY(WriteBytes(sPath, content));

        pDataFileParser doc;
        OpenGood(doc);
        // Taken once the good file is open, so the comparison below shows that a failed open did
        // not close, replace or rename it.
        const DocState before = DocState::Of(doc);
        // Needed again, as OpenGood has used up its own script and reset the helper. A refusal
        // that comes before the question leaves this one pending.
        ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        const auto e = ErrorOf([&] { doc.OpenFile(sPath, fNew); });
        QVERIFY2(e, "no error");
        QCOMPARE(e->Number(), lError);
        QVERIFY(!e->Description().isEmpty());
        // A row with an empty sWhy passes here with any description; such rows are held to their
        // number and to having a description at all.
        QVERIFY2(e->Description().contains(sWhy), qPrintable(e->Description()));
        if (!sWhy.isEmpty())
            QVERIFY2(e->Description().contains(sPath), qPrintable(e->Description()));
        if (lError == 1163)
            QVERIFY2(!e->Description().contains(QStringLiteral("Prüfen Sie das Kennwort")),
                     qPrintable(e->Description()));
        // The scripted password tells whether the question was put: 0 pending when it was used, 1
        // when the file was refused first.
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), fAsked ? 0 : 1);
        QVERIFY(e->Source().contains(QStringLiteral("pDataFileParser.OpenFile")));
        QVERIFY(DocState::Of(doc) == before);
        // A failed open must not report a new file to the caller either.
        QVERIFY(!fNew);
        if (sName.isEmpty())
            QCOMPARE(ReadBytes(sPath), content);
        // Checked in every row: the refused file is not the only one at risk, the one open in the
        // document must keep its bytes too.
        QCOMPARE(ReadBytes(m_sGood), m_good);
    }

    void wrongPasswordIs1163()
    {
        pDataFileParser doc;
        OpenGood(doc);
        const DocState before = DocState::Of(doc);
        // Differs from "gut" in case only, so this also holds passwords to be case-sensitive. The
        // file is the one already open, and the failed second open must not disturb it.
        ScriptPassword(QStringLiteral("GUT"));
        bool fNew = false;
        const auto e = ErrorOf([&] { doc.OpenFile(m_sGood, fNew); });
        QVERIFY(e);
        QCOMPARE(e->Number(), 1163);
        // The same number as for a damaged body, but another text: here the header itself rejects
        // the password.
        QVERIFY(e->Description().startsWith(QStringLiteral("Checksummenprüffehler.")));
        QVERIFY(DocState::Of(doc) == before);
    }

    // Texts that are not UTF-8 are old Windows-1252 files, read with umlauts.
    void windows1252IsReadAsSuch_data()
    {
        QTest::addColumn<bool>("fEnciphered");
        QTest::newRow("enciphered body") << true;
        QTest::newRow("plain data file") << false;
    }
    void windows1252IsReadAsSuch()
    {
        QFETCH(bool, fEnciphered);
        // The literal is split after \xdf because the "e" that follows would be read as a further
        // hex digit. Bytes 80 and 96 are "€" and "–" in Windows-1252 but control characters in
        // Latin-1, so the expected value tells the two apart.
        const QByteArray text("[\xc4rger]\r\nStra\xdf"
                              "e \x80 \x96 \xfc");
        const QString sPath = Path(QStringLiteral("ansi.qbx"));
        QVERIFY(WriteBytes(sPath, fEnciphered ? Sealed(text) : text));
        pDataFileParser doc;
        // No password is scripted for the plain file, as a text without a header does not ask for
        // one.
        if (fEnciphered)
            ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        QCOMPARE(doc.DataFile()->Sections().Item(1).Name(), QStringLiteral("Ärger"));
        QCOMPARE(doc.DataFile()->Sections().Item(1).Value(), QStringLiteral("Straße € – ü"));
    }

    // A Windows-1252 text stays one, also with a pair of bytes in it that
    // happens to be UTF-8 ("Ã¤", as an old mix-up left it).
    void windows1252ImportIsReadAsSuch()
    {
        const QString sPath = Path(QStringLiteral("ansi.txt"));
        // C4, DF and FC are not valid UTF-8 where they stand; C3 A4 would be "ä". The text is
        // decoded as one whole, so the pair becomes the two characters "Ã¤". The row "UTF-8 with
        // one stray byte" below is the opposite case, four valid pairs and one bad byte, and is
        // refused.
        QVERIFY(WriteBytes(sPath, QByteArray("[\xc4rger]\r\nStra\xdf"
                                             "e \xfc \xc3\xa4")));
        pDataFileParser doc;
        QVERIFY(doc.OpenUncryptedFile(sPath));
        QCOMPARE(doc.DataFile()->Sections().Item(1).Name(), QStringLiteral("Ärger"));
        QCOMPARE(doc.DataFile()->Sections().Item(1).Value(), QStringLiteral("Straße ü Ã¤"));
    }

    void importingBadFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sName");
        QTest::addColumn<int>("lError");
        QTest::addColumn<QString>("sWhy"); // part of the message
        // Shared by the rows whose subject line breaks the rules and by the one with a stray byte.
        // With one number for several causes, the message part has to tell them apart.
        const int lSubject = int(tmfw::ErrInvalidCall);
        QTest::newRow("missing") << QByteArray() << Path(QStringLiteral("fehlt.txt")) << 1153
                                 << QStringLiteral("nicht vorhanden");
        QTest::newRow("folder") << QByteArray() << m_dir.path() << int(tmfw::ErrPathFileAccess)
                                << QStringLiteral("ist ein Ordner");
        // The test function creates the link, which points to itself.
        QTest::newRow("link loop")
            << QByteArray() << Path(QStringLiteral("schleife.txt")) << int(tmfw::ErrPathFileAccess)
            << QStringLiteral("Kette symbolischer Verknüpfungen");
        QTest::newRow("empty") << QByteArray() << "" << 1157 << QString();
        QTest::newRow("spaces only") << QByteArray("   ") << "" << 1157 << QString();
        QTest::newRow("no entry line")
            << QByteArray("Text\r\nohne Eintrag") << "" << 1156 << QString();
        QTest::newRow("subject twice")
            << QByteArray("[A]\r\n\r\n[B]\r\n\r\n[a]") << "" << 1166 << QString();
        QTest::newRow("envelope mark")
            << QByteArray("****TmCnF****\r\n[A]") << "" << 1161 << QString();
        // Import takes plain text only: a whole data file gets the same number as a text with the
        // envelope mark, but its own wording.
        QTest::newRow("a data file")
            << m_good << "" << 1161 << QStringLiteral("nur Klartextdateien");
        // Stricter than OpenFile, which accepts such a subject (oddTextsSurviveASave).
        QTest::newRow("subject with a bracket")
            << QByteArray("[A]\r\n1\r\n[[x]\r\n2") << "" << lSubject
            << QStringLiteral("'[[x]' hat eine unzulässige Betreffzeile. Die Betreffzeile darf "
                              "keine eckigen Klammern");
        QTest::newRow("empty subject")
            << QByteArray("[]\r\nText") << "" << lSubject << QStringLiteral("darf nicht leer sein");
        // The message must show the control character as the visible text "\x1B" and not pass the
        // raw byte on to wherever it is displayed.
        QTest::newRow("subject with an escape sequence")
            << QByteArray("[Bank\x1b(0x]\r\nText") << "" << lSubject
            << QStringLiteral("'[Bank\\x1B(0x]' hat eine unzulässige Betreffzeile. Die "
                              "Betreffzeile darf keine Steuerzeichen");
        // The length is given because QByteArray would otherwise end the text at the first NUL and
        // keep just "[a".
        QTest::newRow("subject with a NUL") << QByteArray("[a\0b]\r\nText", 12) << "" << lSubject
                                            << QStringLiteral("Steuerzeichen");
        QTest::newRow("too large to be saved")
            << QByteArray() << Path(QStringLiteral("riesig.txt")) << int(tmfw::ErrOverflow)
            << QStringLiteral("zu groß");
        // The subject rule is checked once the text is read: a subject taken
        // twice further on is what both ways of importing report.
        QTest::newRow("bad subject, then a subject twice")
            << QByteArray("[[x]\r\n1\r\n[A]\r\n2\r\n[a]") << "" << 1166 << QStringLiteral("'a'");
        // 3000 distinct subjects that stand between the two equal ones of the last row, so the
        // repeat must be found far from the first and not merely next to it.
        QByteArray many;
        for (int i = 0; i < 3000; ++i)
            many += "[Eintrag " + QByteArray::number(i) + "]\nText\n";
        // A byte-order mark is a character of the subject like any other.
        QTest::newRow("subject with a byte-order mark twice")
            << QByteArray("[\xef\xbb\xbf"
                          "Bank]\r\n1234\r\n[\xef\xbb\xbf"
                          "bank]\r\n5678")
            << "" << 1166 << QString();
        // All UTF-8 but one stray byte: read as Windows-1252, every umlaut
        // would turn into two wrong characters.
        QTest::newRow("UTF-8 with one stray byte")
            << QByteArray("[\xc3\x84rger]\r\nStra\xc3\x9f"
                          "e\r\n[B]\r\nGr\xc3\xbc\xc3\x9f"
                          "e \xff")
            << "" << lSubject << QStringLiteral("Zeile 4 enthält Bytes, die kein UTF-8 sind");
        // "Ärger" is the first entry and "äRGER" the last of 3002. Line ends here are bare line
        // feeds.
        QTest::newRow("subject twice in another case after many entries")
            << QByteArray("[\xc3\x84rger]\n1\n" + many + "[\xc3\xa4RGER]\n2") << "" << 1166
            << QString();
    }
    void importingBadFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, sName);
        QFETCH(int, lError);
        QFETCH(QString, sWhy);
        const QString sPath = sName.isEmpty() ? Path(QStringLiteral("import.txt")) : sName;
        if (sName.isEmpty())
            QVERIFY(WriteBytes(sPath, content));
        // isSymLink looks at the link itself. A test for existence would follow the loop and
        // answer no even when the link is there.
        if (sPath.endsWith(QLatin1String("schleife.txt")) && !QFileInfo(sPath).isSymLink())
            QVERIFY(QFile::link(sPath, sPath));
        if (sPath.endsWith(QLatin1String("riesig.txt"))) {
            // Sparse: nothing of it may be read before it is refused.
            QFile big(sPath);
            // One byte past 1 GiB: 1073741824 + 1. Resizing sets the length without writing that
            // many bytes.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize((qint64(1) << 30) + 1));
        }
        pDataFileParser doc;
        OpenGood(doc);
        const DocState before = DocState::Of(doc);
        const auto e = ErrorOf([&] { doc.OpenUncryptedFile(sPath); });
        QVERIFY(e);
        QCOMPARE(e->Number(), lError);
        QVERIFY2(e->Description().contains(sWhy), qPrintable(e->Description()));
        QVERIFY(e->Source().contains(QStringLiteral("pDataFileParser.OpenUncryptedFile")));
        QVERIFY(DocState::Of(doc) == before);
        // The import reports by raising an error and leaves it to the caller to show it; OpenGood
        // has emptied the record beforehand.
        QVERIFY(qbxtest::Modal().vCalls.isEmpty());

        // Straight into a new data file (quillbox-cli import) the text is
        // refused with the same words, before a password is asked for, and
        // nothing is written.
        const QString sTarget = Path(QStringLiteral("direkt.qbx"));
        // Removed first, so that its absence at the end proves something about this row.
        QFile::remove(sTarget);
        pDataFileParser direct;
        direct.SetDataFilename(sTarget);
        bool fAsked = false;
        const auto eDirect = ErrorOf([&] {
            // The callback stands in for the password question. It supplies a usable password, so
            // if it were called the import could go on; the flag then shows that the text was not
            // refused first.
            direct.ImportToDataFile(sPath, [&](QString& sPW) {
                fAsked = true;
                sPW = QStringLiteral("pw");
            });
        });
        QVERIFY(eDirect);
        QCOMPARE(eDirect->Number(), lError);
        // Compares the whole message, not just the part in sWhy, so the two ways of importing
        // cannot drift apart.
        QCOMPARE(eDirect->Description(), e->Description());
        QVERIFY(!fAsked);
        QVERIFY(!QFileInfo::exists(sTarget));
    }

    // A save that cannot complete raises, and the data file and its ".bak"
    // stay exactly as they were.
    void failedSavesChangeNothing_data()
    {
        QTest::addColumn<QString>("sCase");
        QTest::addColumn<int>("lError");
        QTest::newRow("read-only data file") << "readonly" << int(tmfw::ErrPermissionDenied);
        QTest::newRow(".bak cannot be written") << "bakfolder" << int(tmfw::ErrPathFileAccess);
        QTest::newRow("folder gone") << "gone" << int(tmfw::ErrPathNotFound);
    }
    void failedSavesChangeNothing()
    {
        QFETCH(QString, sCase);
        QFETCH(int, lError);
        // A folder for each case keeps the file listing at the end free of other tests' files.
        const QString sFolder = Path(QStringLiteral("speichern-") + sCase);
        QVERIFY(QDir().mkpath(sFolder));
        const QString sPath = sFolder + QStringLiteral("/daten.qbx");
        const QString sBackup = sFolder + QStringLiteral("/daten.bak");
        QVERIFY(QFile::copy(m_sGood, sPath));
        // Gives the copy known permissions, whatever it took over from its source, so that the
        // "readonly" case alone meets a protected file.
        QFile::setPermissions(sPath, QFile::ReadOwner | QFile::WriteOwner);
        // A folder bearing the backup's name keeps the ".bak" from being written. The other cases
        // get an older backup whose content can be compared afterwards.
        if (sCase == QLatin1String("bakfolder"))
            QVERIFY(QDir().mkpath(sBackup));
        else
            QVERIFY(WriteBytes(sBackup, "vorherige Sicherung"));

        pDataFileParser doc;
        ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        // An unsaved change: the snapshot below includes it, so the failed save is shown to keep
        // the user's work in memory.
        doc.DataFile()->Sections().Add(QStringLiteral("Ungespeichert"));
        // The fault is set up after the open, so that the save is what runs into it.
        if (sCase == QLatin1String("readonly"))
            QFile::setPermissions(sPath, QFile::ReadOwner | QFile::ReadGroup);
        if (sCase == QLatin1String("gone"))
            QVERIFY(QDir(sFolder).removeRecursively());
        const DocState before = DocState::Of(doc);

        const auto e = ErrorOf([&] { doc.SaveFile(true); });
        QVERIFY(e);
        QCOMPARE(e->Number(), lError);
        QVERIFY(e->Source().contains(QStringLiteral("pDataFileParser.SaveFile")));
        QVERIFY(DocState::Of(doc) == before);
        // With the folder gone there is no file left to compare.
        if (sCase != QLatin1String("gone"))
            QCOMPARE(ReadBytes(sPath), m_good);
        if (sCase == QLatin1String("readonly"))
            QCOMPARE(ReadBytes(sBackup), QByteArray("vorherige Sicherung"));
        // No temporary file is left behind, and nothing of the lock is in the
        // data file's folder.
        QStringList vExpected = {QStringLiteral("daten.qbx")};
        // The listing takes files only, so the folder called "daten.bak" does not appear in it.
        // Hidden files are included to catch leftovers with a leading dot.
        if (sCase != QLatin1String("bakfolder"))
            vExpected.append(QStringLiteral("daten.bak"));
        // Brings the list into the name order that entryList returns, "daten.bak" before
        // "daten.qbx".
        vExpected.sort();
        if (sCase != QLatin1String("gone"))
            QCOMPARE(QDir(sFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                             QDir::Name),
                     vExpected);
    }

    // The save proves the sealed body opens to the same text; when it does
    // not, message 148 and nothing is written, no ".bak" made.
    void saveCheckRefusesToWrite()
    {
        const QString sPath = Path(QStringLiteral("pruefung.qbx"));
        const QString sBackup = Path(QStringLiteral("pruefung.bak"));
        QVERIFY(QFile::copy(m_sGood, sPath));
        pDataFileParser doc;
        ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));

        tmfw::IFramework* pReal = fwApp();
        // Installed after the open, which has to read the file with the sound tools.
        FaultyFramework faulty(*pReal);
        fwSetApp(&faulty);
        const auto e = ErrorOf([&] { doc.SaveFile(true); });
        // Put back before the first check: a failed QVERIFY returns at once, and the application
        // would be left pointing to a local object that is gone.
        fwSetApp(pReal);
        QVERIFY(e);
        QCOMPARE(e->Number(), 148);
        QCOMPARE(e->Description(),
                 QStringLiteral("Beim Verschlüsseln der Daten ist ein schwerwiegendes Problem "
                                "aufgetreten, so dass sie nicht gespeichert werden können.\r\n"
                                "Versuchen Sie, den Text leicht abzuändern und dann erneut zu "
                                "speichern."));
        // Compared in full, unlike in the other tests: the refusal must come from SaveFile itself
        // with no further step in the source.
        QCOMPARE(e->Source(), QStringLiteral("pDataFileParser.SaveFile"));
        QCOMPARE(ReadBytes(sPath), m_good);
        QVERIFY(!QFile::exists(sBackup));
        // With a sound transform the same save goes through.
        doc.SaveFile(true);
        // The backup receives the bytes the file had before this save. That they equal m_good
        // shows once more that the refused save wrote nothing.
        QCOMPARE(ReadBytes(sBackup), m_good);
    }

    // Texts the fuzzer found (fuzz/): each read, but its save did not read
    // back the same, or did not open at all.
    void oddTextsSurviveASave_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("sHeader");
        QTest::addColumn<QStringList>("vSubjects");
        // Only the outer pair of brackets belongs to the subject line: "[[x]" gives the subject
        // "[x" and "[x]" gives "x", two different entries.
        QTest::newRow("subject beginning with a bracket, and the same without")
            << QByteArray("[[x]\r\na\r\n\r\n[x]\r\nb") << QString()
            << QStringList{QStringLiteral("[x"), QStringLiteral("x")};
        // "[[]" is the subject "[" and "[]" the empty one, which import refuses but a data file
        // may hold. The byte 91 is no valid UTF-8 by itself.
        QTest::newRow("subject that is a bracket") << QByteArray("[[]\n\x91\n[]") << QString()
                                                   << QStringList{QStringLiteral("["), QString()};
        // Of the four marks in the file one remains in the header read. It is text from then on,
        // and both round trips must bring it back.
        QTest::newRow("header beginning with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFKopf\r\n\r\n[a]\r\nb")
            << QStringLiteral("\uFEFFKopf") << QStringList{QStringLiteral("a")};
        // The line break in front keeps the mark from being the first thing in the text; a text
        // beginning with it is refused with 1161. The header read no longer has that line break,
        // so written back bare it would put the mark in first place.
        QTest::newRow("header beginning with the envelope mark")
            << QByteArray("\r\n****tmcnf****\r\n\r\n[a]\r\nb") << QStringLiteral("****tmcnf****")
            << QStringList{QStringLiteral("a")};
    }
    void oddTextsSurviveASave()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, sHeader);
        QFETCH(QStringList, vSubjects);
        // Joins name and value, as in "x=b", so that one list comparison covers the subjects, the
        // texts and their order.
        auto subjects = [](cuDataFile& file) {
            QStringList v;
            for (const cuDataFileSection& e : file.Sections())
                v << e.Name() + QLatin1Char('=') + e.Value();
            return v;
        };
        const QString sText = Path(QStringLiteral("seltsam.txt"));
        const QString sData = Path(QStringLiteral("seltsam.qbx"));
        QVERIFY(WriteBytes(sText, text));
        pDataFileParser doc;
        // Opened as a header-less data file: the import refuses subjects
        // such as these (importingBadFiles), but a data file that holds them
        // must still open and save.
        bool fOpened = false;
        QVERIFY(doc.OpenFile(sText, fOpened));
        QCOMPARE(doc.DataFile()->Header(), sHeader);
        QStringList vRead;
        for (const cuDataFileSection& e : doc.DataFile()->Sections())
            vRead << e.Name();
        QCOMPARE(vRead, vSubjects);
        // The first reading is the reference for both round trips below.
        const QStringList vEntries = subjects(*doc.DataFile());

        // Written in the plain-text form and read back.
        cuDataFile plain;
        // Writer and reader get the same setting, since plain has to take back the form that
        // GetText produces with it.
        plain.SetOnSaveInsertCR(true);
        doc.DataFile()->SetOnSaveInsertCR(true);
        plain.BufferRead(doc.DataFile()->GetText());
        // Switched off again, so that the enciphered save below uses the normal form.
        doc.DataFile()->SetOnSaveInsertCR(false);
        QCOMPARE(plain.Header(), sHeader);
        QCOMPARE(subjects(plain), vEntries);

        // Saved enciphered and opened again.
        doc.SetDataFilename(sData);
        // The document came from a text without a password, so it needs one before it can be saved
        // enciphered.
        doc.SetPW(QStringLiteral("gut"));
        doc.SaveFile(false);
        pDataFileParser again;
        ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        QVERIFY(again.OpenFile(sData, fNew));
        QCOMPARE(again.DataFile()->Header(), sHeader);
        QCOMPARE(subjects(*again.DataFile()), vEntries);
        // Leaves the next row to start without a target file.
        QFile::remove(sData);
    }

    // A password beginning with a byte-order mark (found by the CLI's fuzz
    // target): the body was sealed under the password without the mark, its
    // verifier made with it, and the file never opened again.
    void passwordWithByteOrderMarkOpensAgain()
    {
        const QString sPW = QStringLiteral("\uFEFFgut");
        const QString sData = Path(QStringLiteral("marke.qbx"));
        {
            // The block ends the first document before the file is opened again, so the second
            // open depends on nothing but the file and the password typed.
            pDataFileParser doc;
            OpenGood(doc);
            doc.SetDataFilename(sData);
            doc.SetPW(sPW);
            // The mark has to stay in the password as set. If it were dropped here, the save below
            // would not exercise the case at all.
            QCOMPARE(doc.PW(), sPW);
            doc.SaveFile(false);
        }
        pDataFileParser again;
        ScriptPassword(sPW);
        bool fNew = false;
        QVERIFY(again.OpenFile(sData, fNew));
        QCOMPARE(again.DataFile()->Sections().Count(), 2);
        QFile::remove(sData);
    }

    // A few hundred MB of random bytes behind a sound header and envelope
    // prefix: refused with 1163, with memory bounded by a small multiple of
    // the file.
    void hugeRandomFileFailsCleanly()
    {
        // 300 MiB, that is 314572800 bytes.
        constexpr qint64 nSize = 300LL * 1024 * 1024;
        const QString sPath = Path(QStringLiteral("zufall.qbx"));
        {
            // Left uninitialized because the next line fills all of it. The block frees the buffer
            // before the measurement starts, so that it does not count in the base.
            QByteArray data(nSize, Qt::Uninitialized);
            randombytes_buf(data.data(), size_t(data.size()));
            // The good file's header and envelope parameters, then noise: the
            // key is derived and the whole noise goes through the cipher.
            std::memcpy(data.data(), m_good.constData(), 1224 + 57);
            QVERIFY(WriteBytes(sPath, data));
        }
        pDataFileParser doc;
        OpenGood(doc);
        const DocState before = DocState::Of(doc);
        // The order matters: the recorded peak can only rise, so it is reset first, then read as
        // the base, and then comes the open. The buffer of 300 MiB above would otherwise have set
        // a peak that hides the growth.
        const bool fPeak = ResetPeakRss();
        const qint64 lBase = PeakRssKiB();
        ScriptPassword(QStringLiteral("gut"));
        bool fNew = false;
        const auto e = ErrorOf([&] { doc.OpenFile(sPath, fNew); });
        // From KiB to bytes: a base of 60000 and a peak of 680000 give 620000 * 1024 = 634880000,
        // which is below the limit of 3 * 314572800 = 943718400.
        const qint64 lGrowth = (PeakRssKiB() - lBase) * 1024;
        // Removed before the checks, as a failed one returns at once and would leave the large
        // file lying in the test folder.
        QFile::remove(sPath);
        QVERIFY(e);
        QCOMPARE(e->Number(), 1163);
        QVERIFY(DocState::Of(doc) == before);
        // Placed after the checks on the error and the document, so those count on every system
        // and just the memory bound is skipped.
        if (!fPeak)
            QSKIP("peak memory cannot be reset on this system");
        // The shift by 20 turns bytes into whole MiB for the message: 634880000 becomes 605.
        QVERIFY2(lGrowth < 3 * nSize, qPrintable(QStringLiteral("%1 MB").arg(lGrowth >> 20)));
    }
};

// The test class with its Q_OBJECT stands in a .cpp file, so the moc output is included below,
// after the class it refers to.
QBX_TEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
