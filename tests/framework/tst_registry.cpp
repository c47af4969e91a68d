// The registry service: values keep their type and exact text through the
// settings file, missing things give the default, keys can be tested, created
// and deleted, and the file on disk is what is read. A settings file that is
// no usable file (something planted at its name) is never written through,
// never hangs, and is reported once; no lock makes a write wait for long.
#include "TestEnv.h"

#include "muFwHlp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tmfw;

namespace {

// Stands for a hive this registry does not hold: reads from it give the default, and writes and
// CreateKey return false.
constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;

IRegistry& Reg()
{
    return fwApp()->Library().Registry();
}

// Works out the file for a key independently of the registry code: Software\QbxTest\Format\...
// belongs to QbxTest/Format.conf in the config folder. What follows the product in the key becomes
// the section inside the file.
QString ConfigFile(const QString& sVendor, const QString& sProduct)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + sVendor + QLatin1Char('/') + sProduct + QStringLiteral(".conf");
}

// A file that cannot be opened gives an empty text, so a contains() check on it fails. Bytes that
// are not UTF-8 are changed by the decoding; tests that care about them use FileBytes.
QString FileText(const QString& sPath)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Replaces the whole file and makes its folder first. The file is closed on return, so the
// registry can read the new content straight away.
void WriteFile(const QString& sPath, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile file(sPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The marker text keeps a file that cannot be opened apart from an empty one.
QByteArray FileBytes(const QString& sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Covers the message boxes recorded since the last Modal().Reset(), so a test that counts them
// resets first.
QStringList MessageTexts()
{
    QStringList v;
    for (const ScriptedModal::Call& c : qbxtest::Modal().CallsOf(QStringLiteral("MessageBox")))
        v << c.sText;
    return v;
}

// Ends the test process when what it guards has not returned in time: a read
// of a pipe or a wait for a lock that never comes would otherwise hang the
// suite instead of failing it.
class HangGuard
{
public:
    // SIGALRM ends the process by default. A process has just one alarm, so two guards must not
    // overlap: the end of the inner one would switch off the outer one.
    HangGuard() { ::alarm(60); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// Serves as both user and group number of the second user, in chown as well as in PlantLinkAs.
constexpr uid_t Nobody = 65534;

// Makes a symbolic link at sLink to sTarget as the user lOwner, in a child
// process, as that user would plant it.
bool PlantLinkAs(uid_t lOwner, const QString& sTarget, const QString& sLink)
{
    // Done in a child because root cannot be had back after setuid; the test process itself must
    // stay root.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first, since after setuid the process may no longer change it.
        // && stops at the first failure, so the link is not made with root's rights. _exit skips
        // the exit handlers and buffers copied from the test process.
        const bool fOk = ::setgid(lOwner) == 0 && ::setuid(lOwner) == 0 &&
                         ::symlink(QFile::encodeName(sTarget).constData(),
                                   QFile::encodeName(sLink).constData()) == 0;
        ::_exit(fOk ? 0 : 1);
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    // A child ended by a signal counts as a failure too.
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

bool MakeSocket(const QString& sPath)
{
    const QByteArray path = QFile::encodeName(sPath);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Socket paths have a small fixed size. >= leaves one byte for the closing zero, which is
    // already there because addr starts out zeroed.
    if (size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() makes the file at the path; nothing ever listens on the socket.
    const bool fOk = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd); // the socket file stays
    return fOk;
}

// The kind of what stands at sPath, without following a link.
QString KindOf(const QString& sPath)
{
    struct stat st
    {
    };
    // lstat describes the link itself, so a dangling link is reported as "link" and not as
    // "nothing".
    if (::lstat(QFile::encodeName(sPath).constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("pipe");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("device");
    return QStringLiteral("file");
}

} // namespace

// The tests share the registry of fwApp() and the test home, and there is no init() to clear them.
// They keep apart by their vendor and product names, each pair being a settings file of its own. A
// new test needs a product of its own, and a vendor of its own if it locks the folder or lists its
// content.
class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // The tests below write, lock and delete settings, so the config folder must lie in the test
    // home and not in that of the user who runs them. Qt Test runs the slots in the order they are
    // declared, which puts this check first.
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
        // 4 stores a number and 1 stores text. The type asked for decides what comes back, not the
        // type of the value handed in.
        QTest::addColumn<int>("eType");
        QTest::addColumn<QVariant>("vExpected");

        QTest::newRow("number") << "Size" << QVariant(8) << 4 << QVariant(8);
        QTest::newRow("negative number") << "Split" << QVariant(-1234) << 4 << QVariant(-1234);
        QTest::newRow("number given as text")
            << "Bold" << QVariant(QStringLiteral("1")) << 4 << QVariant(1);
        QTest::newRow("text") << "Name" << QVariant(QStringLiteral("Tahoma")) << 1
                              << QVariant(QStringLiteral("Tahoma"));
        QTest::newRow("text 8 stays text")
            << "Eight" << QVariant(QStringLiteral("8")) << 1 << QVariant(QStringLiteral("8"));
        // The counterpart to "number given as text": here a number is stored as text and comes
        // back as the text "9".
        QTest::newRow("number written as text")
            << "Nine" << QVariant(9) << 1 << QVariant(QStringLiteral("9"));
        QTest::newRow("empty text")
            << "DataFile" << QVariant(QString()) << 1 << QVariant(QString());
        // Gathers what has a meaning in the file format: line breaks end an entry, = parts name
        // and value, brackets and semicolons start other kinds of line, and a backslash starts an
        // escape. The blanks at both ends must survive too.
        const QString sAwkward = QStringLiteral("  Zeile 1 mit Ümläuten ß €\r\nZeile=2 [x] ; #y\n"
                                                "\tC:\\Pfad\\n\\ und Ende  ");
        QTest::newRow("line breaks, umlauts, =, blanks, backslashes")
            << "LastPath" << QVariant(sAwkward) << 1 << QVariant(sAwkward);
        // Names need the same care as values: an = inside the name must not be taken for the
        // separator, nor its outer blanks for padding.
        QTest::newRow("awkward value name") << " Wert = [1]; #ä " << QVariant(QStringLiteral("x"))
                                            << 1 << QVariant(QStringLiteral("x"));
        // Stored as sz:dword:5. Just the first prefix gives the type; the rest is text.
        QTest::newRow("dword:text stays text") << "Tricky" << QVariant(QStringLiteral("dword:5"))
                                               << 1 << QVariant(QStringLiteral("dword:5"));
    }

    void roundTripKeepsTypeAndText()
    {
        QFETCH(QString, sName);
        QFETCH(QVariant, vData);
        QFETCH(int, eType);
        QFETCH(QVariant, vExpected);
        // Ends in a backslash so that a value name can be put straight behind it.
        const QString sKey = QStringLiteral("Software\\QbxTest\\RoundTrip\\2.0\\MainForm\\");

        QVERIFY(Reg().WriteValue(sKey + sName, vData, HKEY_CURRENT_USER, eType));
        const QVariant vRead = Reg().ReadValue(sKey + sName, HKEY_CURRENT_USER, QVariant());
        // The types are compared on their own, so that the number 8 and the text "8" count as
        // different whatever the comparison of variants makes of them.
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
        QVERIFY(Reg().WriteValue(QStringLiteral("Software\\QbxTest\\Format\\2.0\\Multi"),
                                 QStringLiteral("a\nb=c"), HKEY_CURRENT_USER, RegSz));

        // Written at once, without any explicit flush.
        const QString sText =
            FileText(ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Format")));
        // The section is the key after vendor and product, with / in place of the backslash.
        QVERIFY2(sText.contains(QStringLiteral("[2.0/MainForm/FontListBox]\n")), qPrintable(sText));
        // The line breaks on both sides make sure that this is the whole line and not part of a
        // longer one.
        QVERIFY2(sText.contains(QStringLiteral("\nSize=dword:8\n")), qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("\nName=sz:Tahoma\n")), qPrintable(sText));
        // The line break in the value is written as the two characters \n, while its = stays as it
        // is: the first = in the line is the separator. The value belongs to the key 2.0 itself,
        // not to MainForm.
        QVERIFY2(sText.contains(QStringLiteral("\nMulti=sz:a\\nb=c\n")), qPrintable(sText));
    }

    // A file edited by hand (or by an older run) is read from disk: blanks
    // around "=", Windows line ends, escapes, comments and a broken line.
    void readsTheFileOnDisk()
    {
        const QString sFile = ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Handmade"));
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
        // The default is a text that none of the values holds, so a value that was not found
        // cannot pass for one that was.
        auto read = [&](const QString& sPath) {
            return Reg().ReadValue(sApp + sPath, HKEY_CURRENT_USER, QStringLiteral("<default>"));
        };
        QCOMPARE(read(QStringLiteral("DataFile")),
                 QVariant(QStringLiteral("/home/anna/Dokumente/daten.qbx")));
        // In the file this is "dword: 10"; a blank before a number is skipped.
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Size")), QVariant(10));
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Bold")), QVariant(-1));
        // Blanks after sz: belong to the text, in front and at the end, unlike the one before a
        // number. The escape \t becomes a tab.
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Name")),
                 QVariant(QStringLiteral("  Courier\tNew  ")));
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Text")),
                 QVariant(QStringLiteral("Grüß\\e\x07\n")));
        // A type the registry does not know makes the value count as missing; ValueExists below
        // agrees.
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Unknown")),
                 QVariant(QStringLiteral("<default>")));
        // The last section of the file has no values and still counts as a key.
        QVERIFY(
            Reg().KeyExists(HKEY_CURRENT_USER, sApp + QStringLiteral("WindowPositions\\frmLeer")));
        QVERIFY(!Reg().ValueExists(HKEY_CURRENT_USER,
                                   sApp + QStringLiteral("MainForm\\FontTextBox"),
                                   QStringLiteral("Unknown")));

        // A change rewrites the file; what could not be read is kept as it was.
        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("LastPath"), QStringLiteral("/tmp"),
                                 HKEY_CURRENT_USER, RegSz));
        const QString sText = FileText(sFile);
        QVERIFY2(sText.contains(QStringLiteral("; kept comment\r\n")), qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("Broken line without separator\r\n")),
                 qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("Unknown=binary:00ff\n")), qPrintable(sText));
        QVERIFY2(sText.contains(QStringLiteral("[2.0/WindowPositions/frmLeer]\n")),
                 qPrintable(sText));
        QCOMPARE(read(QStringLiteral("MainForm\\FontTextBox\\Size")), QVariant(10));

        // A later edit on disk is seen by the next read.
        QString sEdited = sText;
        // Relies on the rewrite having put the value in its standard form: "dword: 10" was read
        // and "dword:10" written. Were the blank still there, nothing would be replaced and the
        // read below would give 10.
        sEdited.replace(QStringLiteral("Size=dword:10"), QStringLiteral("Size=dword:14"));
        // Writes past the registry, so a copy kept from the last read must not answer the next
        // one.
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
        // The same path holds 5 under HKEY_CURRENT_USER, so a read that ignored the hive would
        // give 5 and not the default.
        QTest::newRow("other hive")
            << HKEY_LOCAL_MACHINE << "Software\\QbxTest\\Defaults\\2.0\\Present" << false;
        // Behind the vendor there is just one more part, so product and value name cannot both be
        // there and no file can be derived.
        QTest::newRow("path too short") << HKEY_CURRENT_USER << "Software\\QbxTest\\Size" << false;
        QTest::newRow("outside Software")
            << HKEY_CURRENT_USER << "Control\\QbxTest\\Defaults\\2.0\\Present" << false;
        // Taken as a folder name, ".." would lead out of the config folder, so such a path is
        // refused like one of the wrong form.
        QTest::newRow("parent folder as vendor")
            << HKEY_CURRENT_USER << "Software\\..\\Defaults\\2.0\\Present" << false;
    }

    void missingGivesTheDefault()
    {
        QFETCH(quint32, eHKey);
        QFETCH(QString, sPath);
        QFETCH(bool, fUsable);
        // Present must exist, or the rows that differ from it in hive or root would give the
        // default merely because nothing is stored.
        QVERIFY(Reg().WriteValue(QStringLiteral("Software\\QbxTest\\Defaults\\2.0\\Present"), 5,
                                 HKEY_CURRENT_USER, RegDword));

        // The default comes back with its own type, here a number and below a text.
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

        const QString sOk = QStringLiteral("Software\\QbxTest\\Refused\\2.0\\Value");
        QTest::newRow("other hive") << HKEY_LOCAL_MACHINE << sOk << QVariant(1) << 4;
        // 3 is neither the number type nor the text type, the two the registry stores.
        QTest::newRow("unsupported type") << HKEY_CURRENT_USER << sOk << QVariant(1) << 3;
        QTest::newRow("no number")
            << HKEY_CURRENT_USER << sOk << QVariant(QStringLiteral("acht")) << 4;
        // 2^33 is 8589934592, which does not fit into 32 bits. The write is refused rather than
        // cut to the low bits, which would store 0.
        QTest::newRow("number too large")
            << HKEY_CURRENT_USER << sOk << QVariant(qlonglong(1) << 33) << 4;
        // The path ends in a backslash, so the key is complete but no value name follows.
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

        // Without the last argument a refusal is just the return value false; with it, the same
        // call raises FwError.
        QVERIFY(!Reg().WriteValue(sPath, vData, eHKey, eType));
        bool fRaised = false;
        try {
            Reg().WriteValue(sPath, vData, eHKey, eType, true);
        } catch (const FwError& e) {
            fRaised = true;
            QVERIFY(e.Number() > 0);
            QVERIFY(!e.Description().isEmpty());
        }
        QVERIFY(fRaised);
        // No other test uses this product, so a file here could come only from a refused write.
        // Not even an empty one may be left.
        QVERIFY(!QFile::exists(ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Refused"))));
    }

    void keysExistCreateAndDelete()
    {
        const quint32 hk = HKEY_CURRENT_USER;
        const QString sApp = QStringLiteral("Software\\QbxTest\\Keys\\2.0");
        QVERIFY(!Reg().KeyExists(hk, sApp));
        // Deleting a key that is not there returns false and does not raise.
        QVERIFY(!Reg().DeleteKey(hk, sApp + QStringLiteral("\\MainForm")));

        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("\\MainForm\\FontListBox\\Size"), 8, hk,
                                 RegDword));
        // The product is a key too, although it is a file and not a section.
        QVERIFY(Reg().KeyExists(hk, QStringLiteral("Software\\QbxTest\\Keys")));
        // The one value written so far lies in MainForm\FontListBox. The keys above it exist
        // through it, without a value of their own, and a backslash at the end makes no
        // difference.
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
        QVERIFY(Reg().CreateKey(hk, sEmpty));
        QVERIFY(Reg().KeyExists(hk, sEmpty));
        // Creating a key that is there already succeeds and changes nothing.
        QVERIFY(Reg().CreateKey(hk, sEmpty));
        // Each write rewrites the file, so the empty section has to be carried along.
        QVERIFY(
            Reg().WriteValue(sApp + QStringLiteral("\\LastPath"), QStringLiteral("/"), hk, RegSz));
        QVERIFY(Reg().KeyExists(hk, sEmpty));
        QVERIFY(!Reg().CreateKey(HKEY_LOCAL_MACHINE, sApp + QStringLiteral("\\Other")));

        // Keys whose names sort between a key and its sub-keys ("-" and " "
        // come before "/") are neither taken for it nor taken with it.
        const QString sSibling = sApp + QStringLiteral("\\MainForm-2\\Size");
        // In sorted order MainForm-2 stands between MainForm and MainForm/FontListBox. Comparing
        // just the beginning of the name would take it for part of MainForm, so the / after the
        // name must be checked as well.
        QVERIFY(Reg().WriteValue(sSibling, 9, hk, RegDword));
        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("\\Fenster x\\Size"), 9, hk, RegDword));
        // Fenster itself gets no value and exists through Fenster\Unten alone. In sorted order
        // "Fenster x" stands before that sub-key, so a search that stopped at the first name not
        // belonging to Fenster would miss it.
        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("\\Fenster\\Unten\\Size"), 9, hk, RegDword));
        QVERIFY(Reg().KeyExists(hk, sApp + QStringLiteral("\\Fenster")));

        // Deleting a key takes its values and sub-keys with it, nothing else.
        QVERIFY(Reg().DeleteKey(hk, sApp + QStringLiteral("\\Fenster")));
        QVERIFY(!Reg().KeyExists(hk, sApp + QStringLiteral("\\Fenster")));
        QVERIFY(Reg().KeyExists(hk, sApp + QStringLiteral("\\Fenster x")));
        QVERIFY(Reg().DeleteKey(hk, sApp + QStringLiteral("\\MainForm")));
        // The sibling's value must outlive the deletion of MainForm.
        QCOMPARE(Reg().ReadValue(sSibling, hk, 0), QVariant(9));
        QVERIFY(!Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm")));
        QVERIFY(!Reg().KeyExists(hk, sApp + QStringLiteral("\\MainForm\\FontListBox")));
        // The sub-key's value went with it, so the default 0 comes back and not the 8 written at
        // the start.
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("\\MainForm\\FontListBox\\Size"), hk, 0),
                 QVariant(0));
        QVERIFY(Reg().KeyExists(hk, sEmpty));
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("\\LastPath"), hk, QString()),
                 QVariant(QStringLiteral("/")));
    }

    // A line that cannot be read comes back byte for byte at every rewrite:
    // its line end (CR CR LF lost a CR each time) and bytes that are not
    // UTF-8 (they became U+FFFD each time).
    void unreadableLinesAreKeptByteForByte_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("comment ending in CR CR LF") << QByteArray("; Notiz\r\r\n");
        QTest::newRow("broken line ending in CR CR LF") << QByteArray("kaputt\r\r\n");
        // The literal is split because the e after \xdf is a hex digit and would be read as part
        // of the escape.
        QTest::newRow("Windows-1252 umlauts") << QByteArray("; Gr\xfc\xdf"
                                                            "e aus M\xfcnchen\n");
        // Looks like a proper entry, but its text cannot be decoded, so the line is carried along
        // as it is.
        QTest::newRow("value with a byte that is not UTF-8")
            << QByteArray("Name=sz:Schl\xfcssel\n");
        // Such a header opens no section: Size, in the line after it, must still be found under
        // 2.0.
        QTest::newRow("section header that is not UTF-8") << QByteArray("[2.0/\xc4rger]\n");
        // \xc3 starts a sequence of two bytes, and the CR after it is not the second one. It must
        // stay part of the line end.
        QTest::newRow("cut-off UTF-8 sequence, CR LF") << QByteArray("; halb \xc3\r\n");
    }
    void unreadableLinesAreKeptByteForByte()
    {
        QFETCH(QByteArray, line);
        const QString sFile = ConfigFile(QStringLiteral("QbxTest"), QStringLiteral("Unreadable"));
        // The line stands between the section header and a proper entry, so each rewrite has to
        // put it back among lines that are understood.
        WriteFile(sFile, "[2.0]\n" + line + "Size=dword:3\n");
        const QString sApp = QStringLiteral("Software\\QbxTest\\Unreadable\\2.0\\");
        // Several rounds, because a loss can add up: dropping one CR each time would turn CR CR LF
        // into a plain LF after two.
        for (int nRewrite = 1; nRewrite <= 3; ++nRewrite) {
            QVERIFY(Reg().WriteValue(sApp + QStringLiteral("Runde"), nRewrite, HKEY_CURRENT_USER,
                                     RegDword));
            const QByteArray written = FileBytes(sFile);
            QVERIFY2(written.contains(line), written.constData());
            QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("Size"), HKEY_CURRENT_USER, 0),
                     QVariant(3));
            QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("Runde"), HKEY_CURRENT_USER, 0),
                     QVariant(nRewrite));
        }
        // Lines that cannot be read are no reason to bother the user. There is no Reset() in this
        // test, so the tests before it must not have left a message either.
        QVERIFY(MessageTexts().isEmpty());
    }

    // What stands at the settings file's name and is no usable settings file
    // is never read as one, never written, never opened when it is a pipe,
    // and is reported once; the program goes on with the defaults. As root
    // (sudo -E keeps the user's HOME), links of the user are not followed,
    // neither to a file of root's nor to one that does not exist yet. A link
    // of the writer's own to a regular file is followed.
    void unusableSettingsFileIsReportedOnce_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::addColumn<bool>("fUsable");
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("named pipe") << "pipe" << false;
        QTest::newRow("socket") << "socket" << false;
        QTest::newRow("device") << "device" << false;
        QTest::newRow("own link to a device") << "link to device" << false;
        QTest::newRow("larger than 1 MiB") << "large" << false;
        QTest::newRow("another user's link to root's file") << "foreign link" << false;
        QTest::newRow("another user's dangling link") << "foreign dangling link" << false;
        QTest::newRow("another user's link as the settings folder")
            << "foreign folder link" << false;
        QTest::newRow("own link to a regular file") << "own link" << true;
    }
    void unusableSettingsFileIsReportedOnce()
    {
        QFETCH(QString, sKind);
        QFETCH(bool, fUsable);
        const bool fRoot = ::geteuid() == 0;
        // Only these rows need root; the others run for any user. In the "link to device" row an
        // ordinary user gets a link that leads to /dev/null by way of a second link.
        if ((sKind == QLatin1String("device") || sKind.startsWith(QLatin1String("foreign"))) &&
            !fRoot)
            QSKIP("needs root to make a device and to plant links as a second user");
        // Each row counts its own messages.
        qbxtest::Modal().Reset();
        QTemporaryDir elsewhere;
        // QTemporaryDir makes its folder for the owner alone. Opened up like this, the mode 0600
        // of the file inside is what keeps the second user out.
        QCOMPARE(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0755), 0);
        const QString sVictim = elsewhere.filePath(QStringLiteral("nur-root"));
        // A proper settings file, so a read that followed the link would succeed and give "von
        // root". That is how the test notices it.
        const QByteArray victim = "[2.0]\nGeheim=sz:von root\n";
        WriteFile(sVictim, victim);
        QCOMPARE(::chmod(QFile::encodeName(sVictim).constData(), 0600), 0);
        const QString sMissing = elsewhere.filePath(QStringLiteral("nologin"));
        const QString sDevice = elsewhere.filePath(QStringLiteral("geraet"));
        if (fRoot)
            QCOMPARE(::mknod(QFile::encodeName(sDevice).constData(), S_IFCHR | 0666, makedev(1, 3)),
                     0); // as /dev/null
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), sDevice));

        // The user's own settings folder, which root uses with the user's HOME.
        static int nRow = 0;
        // A new product and vendor for each row, since a file is reported once and what one row
        // plants must not stand in the way of the next.
        const QString sProduct = QStringLiteral("Planted%1").arg(++nRow);
        const QString sVendor = QStringLiteral("QbxPlanted%1").arg(nRow);
        const QString sFile = ConfigFile(sVendor, sProduct);
        const QString sFolder = QFileInfo(sFile).absolutePath();
        const QString sRootFolder = elsewhere.filePath(QStringLiteral("etc"));
        QVERIFY(QDir().mkpath(sRootFolder));
        const QString sConfig =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Makes each folder from the config folder up to the test home passable for the second
        // user. The loop ends at the first parent that lies outside the home.
        if (fRoot)
            for (QString s = sConfig; s.startsWith(qbxtest::HomeDir());
                 s = QFileInfo(s).absolutePath())
                QCOMPARE(::chmod(QFile::encodeName(s).constData(), 0755), 0);
        if (sKind == QLatin1String("foreign folder link")) {
            // The user's config folder, where the user makes the link.
            const QByteArray config = QFile::encodeName(sConfig);
            // Making the link needs write access to the config folder, so the second user owns it
            // for just that moment.
            QCOMPARE(::chown(config.constData(), Nobody, Nobody), 0);
            const bool fPlanted = PlantLinkAs(Nobody, sRootFolder, sFolder);
            QCOMPARE(::chown(config.constData(), 0, 0), 0);
            // Checked after the folder has been given back: a failing QVERIFY leaves the test at
            // once, and the folder would stay with the other user for all tests after it.
            QVERIFY(fPlanted);
        } else {
            QVERIFY(QDir().mkpath(sFolder));
        }
        // Left out for the planted folder link because chown follows links: it would hand over
        // sRootFolder, which has to stay root's.
        if (fRoot && sKind != QLatin1String("foreign folder link"))
            QCOMPARE(::chown(QFile::encodeName(sFolder).constData(), Nobody, Nobody), 0);
        const QByteArray file = QFile::encodeName(sFile);
        // 2 + 1048576 + 1 = 1048579 bytes, three more than 1 MiB. It is one long comment line, so
        // nothing but the size makes the file unusable.
        const QByteArray large = QByteArray("; ") + QByteArray((1 << 20), 'x') + "\n";
        if (sKind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(sFile));
            // The file inside shows afterwards that the folder was neither emptied nor replaced.
            WriteFile(sFile + QStringLiteral("/drin"), "bleibt");
        } else if (sKind == QLatin1String("pipe")) {
            // Opening a pipe to read waits until somebody opens it to write, which nobody does
            // here; the HangGuard below would end such a wait.
            QCOMPARE(::mkfifo(file.constData(), 0600), 0);
        } else if (sKind == QLatin1String("socket")) {
            QVERIFY(MakeSocket(sFile));
        } else if (sKind == QLatin1String("device")) {
            QCOMPARE(::mknod(file.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        } else if (sKind == QLatin1String("link to device")) {
            QVERIFY(QFile::link(sDevice, sFile));
        } else if (sKind == QLatin1String("large")) {
            WriteFile(sFile, large);
        } else if (sKind == QLatin1String("foreign link")) {
            QVERIFY(PlantLinkAs(Nobody, sVictim, sFile));
        } else if (sKind == QLatin1String("foreign dangling link")) {
            // A write that followed this link would create sMissing, which is checked below.
            QVERIFY(PlantLinkAs(Nobody, sMissing, sFile));
        } else if (sKind == QLatin1String("own link")) {
            // The link belongs to the user who runs the test. As root it lies in a folder of the
            // other user, so the owner of the link counts here and not that of the folder.
            QVERIFY(QFile::link(sVictim, sFile));
        }
        // "nothing" for the planted folder link, where no file was made; that case is treated
        // apart when the folder is listed below.
        const QString sKindBefore = KindOf(sFile);

        const QString sApp = QStringLiteral("Software\\%1\\%2\\2.0\\").arg(sVendor, sProduct);
        {
            const HangGuard guard;
            const QVariant vSecret =
                Reg().ReadValue(sApp + QStringLiteral("Geheim"), HKEY_CURRENT_USER, "<keiner>");
            const bool fWritten =
                Reg().WriteValue(sApp + QStringLiteral("Neu"), 1, HKEY_CURRENT_USER, RegDword);
            // Raised or not, a settings file that cannot be used is no error
            // for the caller: the program goes on.
            const bool fWrittenRaising = Reg().WriteValue(sApp + QStringLiteral("Neu"), 2,
                                                          HKEY_CURRENT_USER, RegDword, true);
            const bool fKey = Reg().KeyExists(HKEY_CURRENT_USER, sApp);
            // Raising is asked for and the default still comes back. A path of the wrong form does
            // raise, as missingGivesTheDefault shows; a file that cannot be used does not.
            const QVariant vSecretAgain = Reg().ReadValue(sApp + QStringLiteral("Geheim"),
                                                          HKEY_CURRENT_USER, "<keiner>", true);
            if (fUsable) {
                QCOMPARE(vSecret, QVariant(QStringLiteral("von root")));
                QVERIFY(fWritten && fWrittenRaising && fKey);
            } else {
                // Reads give the default, writes return false and the key does not exist, just as
                // if there were no settings at all.
                QCOMPARE(vSecret, QVariant(QStringLiteral("<keiner>")));
                QVERIFY(!fWritten && !fWrittenRaising && !fKey);
            }
            QCOMPARE(vSecretAgain, vSecret);
        }

        const QStringList vMessages = MessageTexts();
        if (fUsable) {
            QVERIFY2(vMessages.isEmpty(), qPrintable(vMessages.join('\n')));
            // The link still stands, so the write went to the file it leads to and did not put a
            // new file in its place. The 2 from the second write is the value that lasts.
            QCOMPARE(KindOf(sFile), QStringLiteral("link"));
            QVERIFY(FileBytes(sVictim).contains("Neu=dword:2\n"));
            return;
        }
        // Five calls met the unusable file, and one message came of them.
        QCOMPARE(vMessages.size(), 1);
        QVERIFY2(vMessages[0].startsWith(QStringLiteral("Die Einstellungsdatei '%1' kann nicht "
                                                        "verwendet werden.")
                                             .arg(sFile)),
                 qPrintable(vMessages[0]));
        QVERIFY2(vMessages[0].contains(QStringLiteral("Standardeinstellungen")),
                 qPrintable(vMessages[0]));
        // What was planted is as it was, and nothing was made beside it.
        QCOMPARE(KindOf(sFile), sKindBefore);
        // Content and owner are both compared, since a file replaced by a copy of itself could
        // keep the one and lose the other.
        QCOMPARE(FileBytes(sVictim), victim);
        QCOMPARE(QFileInfo(sVictim).ownerId(), uint(::geteuid()));
        QCOMPARE(KindOf(sMissing), QStringLiteral("nothing"));
        QCOMPARE(KindOf(sDevice), fRoot ? QStringLiteral("device") : QStringLiteral("link"));
        if (sKind == QLatin1String("folder"))
            QCOMPARE(FileBytes(sFile + QStringLiteral("/drin")), QByteArray("bleibt"));
        if (sKind == QLatin1String("large"))
            QCOMPARE(FileBytes(sFile), large);
        // A lock or temporary file left beside the settings file would show up here. QDir::System
        // is needed because pipes, sockets, devices and dangling links are otherwise left out of
        // the list.
        QCOMPARE(QDir(sFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot),
                 sKindBefore == QLatin1String("nothing")
                     ? QStringList()
                     : QStringList{QFileInfo(sFile).fileName()});
        // In the row with the planted folder link, a file written through the link would have
        // landed here.
        QVERIFY(
            QDir(sRootFolder)
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // A "Quillbox.conf.lock" left or planted beside the settings file (a
    // folder, a dangling link) froze the program at its first write, at the
    // latest when it closed. The lock is no such file.
    void strayLockFileIsNoObstacle_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("dangling link") << "dangling link";
        QTest::newRow("empty file") << "file";
    }
    void strayLockFileIsNoObstacle()
    {
        QFETCH(QString, sKind);
        qbxtest::Modal().Reset();
        // The first four letters of the kind, "fold", "dang" or "file", give each row its own
        // settings file and lock name.
        const QString sProduct = QStringLiteral("StrayLock_") + sKind.left(4);
        const QString sFile = ConfigFile(QStringLiteral("QbxTest"), sProduct);
        const QString sLock = sFile + QStringLiteral(".lock");
        QVERIFY(QDir().mkpath(QFileInfo(sFile).absolutePath()));
        if (sKind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(sLock));
        else if (sKind == QLatin1String("dangling link"))
            QVERIFY(QFile::link(QStringLiteral("/nirgends/lock"), sLock));
        else
            WriteFile(sLock, QByteArray());
        // Old enough that a lock of that name would be taken for stale.
        const QByteArray lock = QFile::encodeName(sLock);
        // 1000000000 seconds after the epoch is in September 2001. AT_SYMLINK_NOFOLLOW sets the
        // time of the link itself; its target does not exist, so following it would fail.
        const struct timespec vOld[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, lock.constData(), vOld, AT_SYMLINK_NOFOLLOW), 0);

        const QString sApp = QStringLiteral("Software\\QbxTest\\%1\\2.0\\").arg(sProduct);
        const HangGuard guard;
        // The first write has to create the settings file and the next two replace it, each with
        // the stray entry beside it.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(
                Reg().WriteValue(sApp + QStringLiteral("Wert"), i, HKEY_CURRENT_USER, RegDword));
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("Wert"), HKEY_CURRENT_USER, 0), QVariant(3));
        QVERIFY(MessageTexts().isEmpty());
    }

    // Another process that holds the settings lock and does not let go keeps
    // a write waiting only a moment: the write goes on, the user is told
    // once, and the writes after it do not wait again.
    void busyLockIsGivenUpWithOneMessage()
    {
        qbxtest::Modal().Reset();
        // The lock lies on the vendor's folder, so this test has a vendor of its own and does not
        // hold up the settings of the others.
        const QString sFile = ConfigFile(QStringLiteral("QbxBusy"), QStringLiteral("Busy"));
        QVERIFY(QDir().mkpath(QFileInfo(sFile).absolutePath()));
        // An flock belongs to the open file description and not to the process. A second open of
        // the folder therefore competes with the registry as another program would, without a
        // child process.
        const int fdOther = ::open(QFile::encodeName(QFileInfo(sFile).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fdOther >= 0);
        // LOCK_NB makes the test fail at once, rather than wait, if the folder is already locked.
        QCOMPARE(::flock(fdOther, LOCK_EX | LOCK_NB), 0);

        const QString sApp = QStringLiteral("Software\\QbxBusy\\Busy\\2.0\\");
        {
            // The guard allows both writes 60 seconds together. It catches a wait without end and
            // does not measure how short the wait is.
            const HangGuard guard;
            QVERIFY(
                Reg().WriteValue(sApp + QStringLiteral("Eins"), 1, HKEY_CURRENT_USER, RegDword));
            QVERIFY(
                Reg().WriteValue(sApp + QStringLiteral("Zwei"), 2, HKEY_CURRENT_USER, RegDword));
        }
        const QStringList vMessages = MessageTexts();
        // The second write met the same lock and added no message.
        QCOMPARE(vMessages.size(), 1);
        QVERIFY2(vMessages[0].contains(QStringLiteral("von einem anderen Programm gesperrt")) &&
                     vMessages[0].contains(sFile),
                 qPrintable(vMessages[0]));
        // Both values are there, so giving up on the lock did not mean giving up the write.
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("Eins"), HKEY_CURRENT_USER, 0), QVariant(1));
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("Zwei"), HKEY_CURRENT_USER, 0), QVariant(2));

        ::close(fdOther);
        // Closing the descriptor, the only one for that open, released the lock. A write with the
        // lock free works as usual and adds no message.
        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("Drei"), 3, HKEY_CURRENT_USER, RegDword));
        QCOMPARE(Reg().ReadValue(sApp + QStringLiteral("Drei"), HKEY_CURRENT_USER, 0), QVariant(3));
        QCOMPARE(MessageTexts().size(), 1);
    }

    // The settings are written through the file layer: readable by their
    // owner only, a file of the user's kept the user's when root writes it,
    // and no temporary file left beside them.
    void writesKeepTheFilesOwnerAndLeaveNothing()
    {
        const QString sFile = ConfigFile(QStringLiteral("QbxOwner"), QStringLiteral("Owner"));
        const QString sApp = QStringLiteral("Software\\QbxOwner\\Owner\\2.0\\");
        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("Eins"), 1, HKEY_CURRENT_USER, RegDword));
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(sFile).constData(), &st), 0);
        // The mask 07777 takes in the set-user, set-group and sticky bits as well, so none of them
        // may be set either.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        // Giving a file to another user needs root, so this part is left out for anyone else.
        if (::geteuid() == 0) {
            QCOMPARE(::chown(QFile::encodeName(sFile).constData(), Nobody, Nobody), 0);
            QVERIFY(
                Reg().WriteValue(sApp + QStringLiteral("Zwei"), 2, HKEY_CURRENT_USER, RegDword));
            // The write came from root, yet user and group are still those of the file before it.
            QCOMPARE(QFileInfo(sFile).ownerId(), uint(Nobody));
            QCOMPARE(QFileInfo(sFile).groupId(), uint(Nobody));
        }
        // A temporary file a killed write left is taken away by the next.
        const QString sLeftover =
            QFileInfo(sFile).absolutePath() + QStringLiteral("/.Owner.conf.qbxtmp-Ab12Cd");
        // The name is that of the settings file between a leading dot and .qbxtmp- with six more
        // characters; the clean-up has to recognise this form.
        WriteFile(sLeftover, "halb");
        QVERIFY(Reg().WriteValue(sApp + QStringLiteral("Drei"), 3, HKEY_CURRENT_USER, RegDword));
        // The leading dot makes the leftover a hidden file, so without QDir::Hidden the list would
        // look right even if it were still there.
        QCOMPARE(QDir(QFileInfo(sFile).absolutePath())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Owner.conf")});
    }

    // Asks in all three ways that only read. The product is used in no other test, so a file there
    // could come only from these calls.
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
