// The registry service: values keep their type and exact text through the
// settings file, missing things give the default, keys can be tested, created
// and deleted, and the file on disk is what is read.
#include "TestEnv.h"

#include "muFwHlp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

using namespace tmfw;

namespace {

// Serves the rows that expect a refusal: the registry under test is expected to answer for
// HKEY_CURRENT_USER and to turn this hive away.
constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;

// Fetches the service through the application object on each call, so the tests share one access
// path and keep no reference of their own.
IRegistry& Reg()
{
    return fwApp()->Library().Registry();
}

// Mirrors the mapping the tests rely on: the two path parts after "Software" name the file and the
// rest names the section inside it. "Software\QbxTest\Format\2.0\Multi" thus belongs to
// QbxTest/Format.conf below the config folder, as value Multi in section [2.0].
QString ConfigFile(const QString& sVendor, const QString& sProduct)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + sVendor + QLatin1Char('/') + sProduct + QStringLiteral(".conf");
}

// Reads past the registry service, so a test sees what really reached the disk. A file that cannot
// be opened gives a null string, which makes the contains() checks of the callers fail.
QString FileText(const QString& sPath)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Replaces the whole file behind the back of the registry service. It must return void because
// QVERIFY leaves the function with a plain return when its condition is false.
void WriteFile(const QString& sPath, const QByteArray& bytes)
{
    // The vendor folder need not exist yet, for instance when a single test is run alone, and
    // QFile does not create folders.
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile file(sPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes reach the disk at the latest when the local QFile closes at the end of this
    // function, so the caller can read them straight afterwards.
    file.write(bytes);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data partner
// once for each row. The tests use product names of their own (RoundTrip, Format, Handmade and so
// on), hence separate files, so the leftovers of one cannot change the result of another. A new
// test should pick a new product name too. Q_OBJECT in a .cpp file needs the .moc include at the
// end.
class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Checks the precondition of the tests below: they create, overwrite and delete settings, so
    // the config folder has to lie inside the test home and not in the settings of the user
    // running them.
    void configFolderIsTheTestHome()
    {
        const QString sConfig =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY2(sConfig.startsWith(qbxtest::HomeDir()), qPrintable(sConfig));
    }

    void roundTripKeepsTypeAndText_data()
    {
        QTest::addColumn<QString>("sName");
        QTest::addColumn<QVariant>("vData");
        // Holds the Windows type numbers as plain integers: 4 is REG_DWORD, a 32-bit number, and 1
        // is REG_SZ, text.
        QTest::addColumn<int>("eType");
        QTest::addColumn<QVariant>("vExpected");

        QTest::newRow("number") << "Size" << QVariant(8) << 4 << QVariant(8);
        QTest::newRow("negative number") << "Split" << QVariant(-1234) << 4 << QVariant(-1234);
        // The requested type decides, not the type handed in: the text "1" written as a number has
        // to come back as the integer 1. The row "number written as text" checks the opposite
        // direction with 9 and "9".
        QTest::newRow("number given as text")
            << "Bold" << QVariant(QStringLiteral("1")) << 4 << QVariant(1);
        QTest::newRow("text") << "Name" << QVariant(QStringLiteral("Tahoma")) << 1
                              << QVariant(QStringLiteral("Tahoma"));
        // Guards against guessing the type from the look of the text: "8" stored as text must not
        // return as the number 8.
        QTest::newRow("text 8 stays text")
            << "Eight" << QVariant(QStringLiteral("8")) << 1 << QVariant(QStringLiteral("8"));
        QTest::newRow("number written as text")
            << "Nine" << QVariant(9) << 1 << QVariant(QStringLiteral("9"));
        // An empty text is a value too. The test reads with an invalid QVariant as default, so an
        // entry that got lost would show up as a different type.
        QTest::newRow("empty text")
            << "DataFile" << QVariant(QString()) << 1 << QVariant(QString());
        // Gathers what a line-based file could damage: blanks at both ends, both kinds of line
        // break, "=", brackets, comment signs and a tab. The part "\n\" after Pfad is a real
        // backslash followed by the letter n, which must not turn into a line break when it is
        // read back.
        const QString sAwkward = QStringLiteral("  Zeile 1 mit Ümläuten ß €\r\nZeile=2 [x] ; #y\n"
                                                "\tC:\\Pfad\\n\\ und Ende  ");
        QTest::newRow("line breaks, umlauts, =, blanks, backslashes")
            << "LastPath" << QVariant(sAwkward) << 1 << QVariant(sAwkward);
        // The name itself needs protecting here, since "=", "[", ";" and the outer blanks have a
        // meaning in the file format.
        QTest::newRow("awkward value name") << " Wert = [1]; #ä " << QVariant(QStringLiteral("x"))
                                            << 1 << QVariant(QStringLiteral("x"));
        // The text looks like the stored form of a number. The file puts the type in front, so
        // this should end up as "sz:dword:5", and just the first prefix may be taken off when
        // reading.
        QTest::newRow("dword:text stays text") << "Tricky" << QVariant(QStringLiteral("dword:5"))
                                               << 1 << QVariant(QStringLiteral("dword:5"));
    }

    void roundTripKeepsTypeAndText()
    {
        QFETCH(QString, sName);
        QFETCH(QVariant, vData);
        QFETCH(int, eType);
        QFETCH(QVariant, vExpected);
        // Ends in a backslash so that a value name can be appended directly. ValueExists below
        // gets the same string as its key and so has to accept the trailing backslash.
        const QString sKey = QStringLiteral("Software\\QbxTest\\RoundTrip\\2.0\\MainForm\\");

        QVERIFY(Reg().WriteValue(sKey + sName, vData, HKEY_CURRENT_USER, eType));
        // The invalid default makes a missing value recognisable, because none of the rows expects
        // an invalid result.
        const QVariant vRead = Reg().ReadValue(sKey + sName, HKEY_CURRENT_USER, QVariant());
        // Compared separately because QVariant treats different number types as equal: a qlonglong
        // 8 would pass the comparison of values although the type had changed.
        QCOMPARE(vRead.typeId(), vExpected.typeId());
        QCOMPARE(vRead, vExpected);
        QVERIFY(Reg().ValueExists(HKEY_CURRENT_USER, sKey, sName));
    }

    void valuesAreStoredWithTheirTypeInTheFile()
    {
        const QString sKey =
            QStringLiteral("Software\\QbxTest\\Format\\2.0\\MainForm\\FontListBox\\");
        QVERIFY(Reg().WriteValue(sKey + QStringLiteral("Size"), 8, HKEY_CURRENT_USER, RegDword));
        QVERIFY(Reg().WriteValue(sKey + QStringLiteral("Name"), QStringLiteral("Tahoma"),
                                 HKEY_CURRENT_USER, RegSz));
        // Sits directly in the 2.0 key, so it belongs to section [2.0]. Its line break has to be
        // escaped, or the rest "b=c" would become an entry of its own.
        QVERIFY(Reg().WriteValue(QStringLiteral("Software\\QbxTest\\Format\\2.0\\Multi"),
                                 QStringLiteral("a\nb=c"), HKEY_CURRENT_USER, RegSz));

        // Written at once, without any explicit flush.
        const QString sText =
            FileText(ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Format")));
        QVERIFY2(sText.contains(QStringLiteral("[2.0/MainForm/FontListBox]\n")), qPrintable(sText));
        // The leading line break in the pattern ties the match to the start of a line, so a longer
        // name that ends in "Size" would not count.
        QVERIFY2(sText.contains(QStringLiteral("\nSize=dword:8\n")), qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("\nName=sz:Tahoma\n")), qPrintable(sText));
        // In the file the line break appears as a backslash and the letter n, while "=" stays as
        // it is: the first "=" of the line already ends the name.
        QVERIFY2(sText.contains(QStringLiteral("\nMulti=sz:a\\nb=c\n")), qPrintable(sText));
    }

    // A file edited by hand (or by an older run) is read from disk: blanks
    // around "=", Windows line ends, escapes, comments and a broken line.
    void readsTheFileOnDisk()
    {
        const QString sFile = ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Handmade"));
        // C++ resolves one level of backslashes first, so "\\t" puts a backslash and a "t" into
        // the file, which the reader then has to turn into a tab. Line ends are mixed on purpose,
        // CR LF at the top and LF below, and the last section has no entries.
        WriteFile(sFile, "; kept comment\r\n"
                         "[2.0]\r\n"
                         "DataFile = sz:/home/anna/Dokumente/daten.qbx\r\n"
                         "Broken line without separator\r\n"
                         "[2.0/MainForm/FontTextBox]\n"
                         "Size=dword: 10\n"
                         "Bold=dword:-1\n"
                         "Name=sz:  Courier\\tNew  \n"
                         "Text=sz:Gr\xc3\xbc\xc3\x9f\\\\e\\x07\\n\n"
                         "Unknown=binary:00ff\n"
                         "[2.0/WindowPositions/frmLeer]\n");
        const QString sApp = QStringLiteral("Software\\QbxTest\\Handmade\\2.0\\");
        // The default is a text that does not occur in the file, so an entry that was not
        // understood can be told from one that was read, also where a number is expected.
        auto read = [&](const QString& sPath) {
            return Reg().ReadValue(sApp + sPath, HKEY_CURRENT_USER, QStringLiteral("<default>"));
        };
        QCOMPARE(read(QStringLiteral("DataFile")),
                 QVariant(QStringLiteral("/home/anna/Dokumente/daten.qbx")));
        // The file has "dword: 10" with a blank after the colon, which a number tolerates.
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Size")), QVariant(10));
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Bold")), QVariant(-1));
        // Blanks around "=" are dropped, but those after "sz:" belong to the text: two in front
        // and two at the end have to survive.
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Name")),
                 QVariant(QStringLiteral("  Courier\tNew  ")));
        // Covers three escapes in one value: a doubled backslash gives one, "\x07" gives the
        // control character 7 and "\n" a line break. The umlauts are stored as UTF-8 bytes.
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Text")),
                 QVariant(QStringLiteral("Grüß\\e\x07\n")));
        // A type prefix the reader does not know makes the entry count as missing, and ValueExists
        // further down has to agree with that.
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Unknown")),
                 QVariant(QStringLiteral("<default>")));
        // A section header without entries is enough for a key to exist.
        QVERIFY(
            Reg().KeyExists(HKEY_CURRENT_USER, sApp + QStringLiteral("WindowPositions\\frmLeer")));
        QVERIFY(!Reg().ValueExists(HKEY_CURRENT_USER,
                                   sApp + QStringLiteral("MainForm\\FontTextBox"),
                                   QStringLiteral("Unknown")));

        // A change rewrites the file; what could not be read is kept as it was.
        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("LastPath"), QStringLiteral("/tmp"),
                                 HKEY_CURRENT_USER, RegSz));
        const QString sText = FileText(sFile);
        // The line was written with CR LF. Matching it with a plain LF directly after the text
        // shows that the rewritten file has uniform line ends.
        QVERIFY2(sText.contains(QStringLiteral("; kept comment\n")), qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("Broken line without separator\n")),
                 qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("Unknown=binary:00ff\n")), qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("[2.0/WindowPositions/frmLeer]\n")),
                 qPrintable(sText));
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Size")), QVariant(10));

        // A later edit on disk is seen by the next read.
        QString sEdited = sText;
        // Matches because the rewrite has turned "dword: 10" into "dword:10". If the blank were
        // still there, nothing would be replaced and the last check would read 10 instead of 14.
        sEdited.replace(QStringLiteral("Size=dword:10"), QStringLiteral("Size=dword:14"));
        // "10" and "14" are equally long, so the extra line end is what makes the file differ in
        // size from the one written before.
        WriteFile(sFile, sEdited.toUtf8() + "\n");
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Size")), QVariant(14));
    }

    void missingGivesTheDefault_data()
    {
        QTest::addColumn<quint32>("eHKey");
        QTest::addColumn<QString>("sPath");
        QTest::addColumn<bool>("fUsable"); // a path of this registry, only not there

        QTest::newRow("value missing in existing key")
            << HKEY_CURRENT_USER << "Software\\QbxTest\\Defaults\\2.0\\Missing" << true;
        QTest::newRow("key missing")
            << HKEY_CURRENT_USER << "Software\\QbxTest\\Defaults\\2.0\\NoKey\\Size" << true;
        QTest::newRow("file missing")
            << HKEY_CURRENT_USER << "Software\\QbxTest\\NoSuchProduct\\2.0\\Size" << true;
        QTest::newRow("other hive")
            << HKEY_LOCAL_MACHINE << "Software\\QbxTest\\Defaults\\2.0\\Present" << false;
        // "Software\QbxTest\Size" has just a vendor in front of the value name. Without a product
        // there is no file it could belong to.
        QTest::newRow("path too short") << HKEY_CURRENT_USER << "Software\\QbxTest\\Size" << false;
        QTest::newRow("outside Software")
            << HKEY_CURRENT_USER << "Control\\QbxTest\\Defaults\\2.0\\Present" << false;
        // Vendor and product become parts of a file path, so ".." would lead out of the config
        // folder. Such a path has to be refused like one of another hive.
        QTest::newRow("parent folder as vendor")
            << HKEY_CURRENT_USER << "Software\\..\\Defaults\\2.0\\Present" << false;
    }

    void missingGivesTheDefault()
    {
        QFETCH(quint32, eHKey);
        QFETCH(QString, sPath);
        QFETCH(bool, fUsable);
        // Stores 5 under the very path that two of the rows use with another hive or another root.
        // A lookup that ignored either would return 5 instead of the default 42. It also creates
        // the key for the row "value missing in existing key".
        QVERIFY(Reg().WriteValue(QStringLiteral("Software\\QbxTest\\Defaults\\2.0\\Present"), 5,
                                 HKEY_CURRENT_USER, RegDword));

        // Asked once with a number and once with text, as the default has to come back in its own
        // type and not converted.
        QCOMPARE(Reg().ReadValue(sPath, eHKey, 42), QVariant(42));
        QCOMPARE(Reg().ReadValue(sPath, eHKey, QStringLiteral("Tahoma")),
                 QVariant(QStringLiteral("Tahoma")));
        // A missing value is no failure, not even when failures are raised; a
        // path this registry cannot hold is.
        if (fUsable)
            QCOMPARE(Reg().ReadValue(sPath, eHKey, 7, true), QVariant(7));
        else
            QVERIFY_THROWS_EXCEPTION(FwError, Reg().ReadValue(sPath, eHKey, 7, true));
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<quint32>("eHKey");
        QTest::addColumn<QString>("sPath");
        QTest::addColumn<QVariant>("vData");
        QTest::addColumn<int>("eType");

        // A path that is fine in itself, so in the rows using it the refusal can come just from
        // the hive, the type or the data.
        const QString sOk = QStringLiteral("Software\\QbxTest\\Refused\\2.0\\Value");
        QTest::newRow("other hive") << HKEY_LOCAL_MACHINE << sOk << QVariant(1) << 4;
        QTest::newRow("unsupported type") << HKEY_CURRENT_USER << sOk << QVariant(1) << 3;
        QTest::newRow("no number")
            << HKEY_CURRENT_USER << sOk << QVariant(QStringLiteral("acht")) << 4;
        // 1 shifted left by 33 is 8589934592, beyond the largest 32-bit value 4294967295. It has
        // to be refused rather than cut down to the low 32 bits, which would store 0.
        QTest::newRow("number too large")
            << HKEY_CURRENT_USER << sOk << QVariant(qlonglong(1) << 33) << 4;
        // The path ends in a backslash, which leaves nothing after it to serve as the value name.
        QTest::newRow("empty value name")
            << HKEY_CURRENT_USER << "Software\\QbxTest\\Refused\\2.0\\" << QVariant(1) << 4;
        QTest::newRow("path too short")
            << HKEY_CURRENT_USER << "Software\\QbxTest\\Value" << QVariant(1) << 4;
    }

    void refusedWritesChangeNothing()
    {
        QFETCH(quint32, eHKey);
        QFETCH(QString, sPath);
        QFETCH(QVariant, vData);
        QFETCH(int, eType);

        // Without the last argument a refusal is reported by the return value; with it set to
        // true, as below, the same call has to raise FwError.
        QVERIFY(!Reg().WriteValue(sPath, vData, eHKey, eType));
        // A flag and a catch block instead of QVERIFY_THROWS_EXCEPTION, because the number and the
        // text of the error are checked as well.
        bool fRaised = false;
        try {
            Reg().WriteValue(sPath, vData, eHKey, eType, true);
        } catch (const FwError& e) {
            fRaised = true;
            QVERIFY(e.Number() > 0);
            QVERIFY(!e.Description().isEmpty());
        }
        QVERIFY(fRaised);
        // No row may leave a file behind, not even an empty one. The check holds because no other
        // test in this class writes to the product "Refused".
        QVERIFY(!QFile::exists(ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Refused"))));
    }

    void keysExistCreateAndDelete()
    {
        const quint32 hk = HKEY_CURRENT_USER;
        const QString sApp = QStringLiteral("Software\\QbxTest\\Keys\\2.0");
        QVERIFY(!Reg().KeyExists(hk, sApp));
        // Deleting a key that is not there reports false and raises nothing.
        QVERIFY(!Reg().DeleteKey(hk, sApp + QStringLiteral("\\MainForm")));

        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("\\MainForm\\FontListBox\\Size"), 8, hk,
                                 RegDword));
        // One value three levels down is enough to make the keys above it exist, from the product
        // key to MainForm, although none of those holds a value itself.
        QVERIFY(Reg().KeyExists(hk, QStringLiteral("Software\\QbxTest\\Keys")));
        QVERIFY(Reg().KeyExists(hk, sApp));
        QVERIFY(Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm\\")));
        QVERIFY(Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm\\FontListBox")));
        QVERIFY(!Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm\\FontTextBox")));
        QVERIFY(!Reg().KeyExists(HKEY_LOCAL_MACHINE, sApp));
        // A value is not a key, and a key is not a value.
        QVERIFY(!Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm\\FontListBox\\Size")));
        QVERIFY(!Reg().ValueExists(hk, sApp + QStringLiteral("\\MainForm"),
                                   QStringLiteral("FontListBox")));
        QVERIFY(Reg().ValueExists(hk, sApp + QStringLiteral("\\MainForm\\FontListBox\\"),
                                  QStringLiteral("Size")));
        QVERIFY(!Reg().ValueExists(hk, sApp + QStringLiteral("\\MainForm\\FontListBox"),
                                   QStringLiteral("Name")));

        // An empty key exists once created, also after other writes.
        const QString sEmpty = sApp + QStringLiteral("\\WindowPositions\\frmMain");
        // An empty key has no entry that could keep it alive, so its section header has to be
        // stored. The write to LastPath below checks that a rewrite of the file does not drop it.
        QVERIFY(Reg().CreateKey(hk, sEmpty));
        QVERIFY(Reg().KeyExists(hk, sEmpty));
        // Creating a key that is already there counts as success.
        QVERIFY(Reg().CreateKey(hk, sEmpty));
        QVERIFY(
            Reg().WriteValue(sApp + QStringLiteral("\\LastPath"), QStringLiteral("/"), hk, RegSz));
        QVERIFY(Reg().KeyExists(hk, sEmpty));
        QVERIFY(!Reg().CreateKey(HKEY_LOCAL_MACHINE, sApp + QStringLiteral("\\Other")));

        // Deleting a key takes its values and sub-keys with it, nothing else.
        QVERIFY(Reg().DeleteKey(hk, sApp + QStringLiteral("\\MainForm")));
        QVERIFY(!Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm")));
        QVERIFY(!Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm\\FontListBox")));
        // The stored 8 must be gone, so the default 0 comes back.
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("\\MainForm\\FontListBox\\Size"), hk, 0),
                 QVariant(0));
        QVERIFY(Reg().KeyExists(hk, sEmpty));
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("\\LastPath"), hk, QString()),
                 QVariant(QStringLiteral("/")));
    }

    // Asks for a value, a key and an entry of a product that was never written. The results do not
    // matter here, just that a question does not create the file.
    void readingCreatesNoFile()
    {
        const QString sApp = QStringLiteral("Software\\QbxTest\\Untouched\\2.0\\");
        Reg().ReadValue(sApp + QStringLiteral("Size"), HKEY_CURRENT_USER, 0);
        Reg().KeyExists(HKEY_CURRENT_USER, sApp);
        Reg().ValueExists(HKEY_CURRENT_USER, sApp, QStringLiteral("Size"));
        QVERIFY(!QFile::exists(ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Untouched"))));
    }
};

QBX_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"
