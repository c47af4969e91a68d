// "cmake --install" into an empty prefix: the programs, the framework where the
// installed programs look for it, the manual where the help file rules find
// it, the icon in every size, a valid .desktop file and the .qbx file type.
#include "TestEnv.h"
#include "cuFwInit.h"
#include "mConst.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// lExit stays -1 when the program did not start or did not end normally, so a check for 0 covers
// those cases too. sErr then holds the start error or what the program wrote.
struct RunResult
{
    int lExit = -1;
    QString sOut;
    QString sErr;
};

// Runs a program to its end and collects its output. The call blocks, and failures are reported
// only through the result, so each caller must check lExit.
RunResult Run(const QString& sProgram, const QStringList& vArgs, const QByteArray& input = {})
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the install prefix. If it were inherited from a packaging
    // shell, the files would land outside the temporary prefix and the later tests would miss
    // them.
    env.remove(QStringLiteral("DESTDIR"));
    proc.setProcessEnvironment(env);
    proc.start(sProgram, vArgs);
    RunResult r;
    if (!proc.waitForStarted()) {
        r.sErr = proc.errorString();
        return r;
    }
    proc.write(input);
    // Closing the channel gives the program an end of input, even when there is none to send; a
    // program reading standard input to its end would otherwise wait forever.
    proc.closeWriteChannel();
    // -1 switches off the default limit of 30 seconds, since an installation may take longer.
    proc.waitForFinished(-1);
    // An exit code has meaning only after a normal end; a crash is mapped to -1.
    r.lExit = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    r.sOut = QString::fromUtf8(proc.readAllStandardOutput());
    r.sErr = QString::fromUtf8(proc.readAllStandardError());
    return r;
}

} // namespace

// The installation happens once, in initTestCase(), and the other tests only read the result from
// the shared prefix.
class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void files_data();
    void files();
    void iconSizes_data();
    void iconSizes();
    void desktopFile();
    void fileTypeIsQuillbox();
    void installedToolFindsItsFramework();
    void manualWhereTheInstalledProgramLooks();

private:
    // A member, so that the folder lives as long as the test object and is deleted with it.
    QTemporaryDir m_prefix;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // Starting from an empty folder means that whatever is found later was put there by this
    // installation.
    QVERIFY(QDir(m_prefix.path()).isEmpty());
    const RunResult r = Run(QStringLiteral(QBX_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(QBX_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path()});
    // When initTestCase() fails, QtTest runs none of the tests, so a failed installation is
    // reported once with CMake's own output.
    QVERIFY2(r.lExit == 0, qPrintable(r.sOut + r.sErr));
}

void tst_Install::files_data()
{
    QTest::addColumn<QString>("sPath");
    // Compared in both directions: a program without the execute bit fails, and so does a data
    // file or the framework library with it.
    QTest::addColumn<bool>("fExecutable");
    QTest::newRow("program") << "bin/quillbox" << true;
    QTest::newRow("terminal tool") << "bin/quillbox-cli" << true;
    QTest::newRow("framework") << "lib/quillbox/libtmfwhl40.so" << false;
    QTest::newRow("manual") << "share/quillbox/help/quillbox.html" << false;
    QTest::newRow("manual's picture") << "share/quillbox/help/quillbox.png" << false;
    QTest::newRow("menu entry") << "share/applications/quillbox.desktop" << false;
    QTest::newRow("file type") << "share/mime/packages/quillbox.xml" << false;
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/quillbox.svg" << false;
    QTest::newRow("manual page") << "share/man/man1/quillbox.1" << false;
    QTest::newRow("tool's manual page") << "share/man/man1/quillbox-cli.1" << false;
    QTest::newRow("German manual page") << "share/man/de/man1/quillbox.1" << false;
    QTest::newRow("tool's German manual page") << "share/man/de/man1/quillbox-cli.1" << false;
    QTest::newRow("AppStream data") << "share/metainfo/de.tessmark.quillbox.metainfo.xml" << false;
    QTest::newRow("bash completion") << "share/bash-completion/completions/quillbox-cli" << false;
}

void tst_Install::files()
{
    QFETCH(QString, sPath);
    QFETCH(bool, fExecutable);
    const QFileInfo fi(QDir(m_prefix.path()).filePath(sPath));
    // The size is checked as well, because an empty file would otherwise count as installed.
    QVERIFY2(fi.isFile() && fi.size() > 0, qPrintable(sPath));
    QCOMPARE(fi.isExecutable(), fExecutable);
}

void tst_Install::iconSizes_data()
{
    QTest::addColumn<int>("lSize");
    // The size doubles as the row name, for example "48x48", so a failure names the icon.
    for (int lSize : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", lSize, lSize) << lSize;
}

void tst_Install::iconSizes()
{
    QFETCH(int, lSize);
    // arg() replaces both places of %1: 48 gives "hicolor/48x48/apps".
    const QString sFile =
        QDir(m_prefix.path())
            .filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/quillbox.png").arg(lSize));
    const QImage image(sFile);
    // A null image means the file is missing or cannot be decoded. The size is then taken from the
    // pixels, so a picture put into the wrong folder is noticed.
    QVERIFY2(!image.isNull(), qPrintable(sFile));
    QCOMPARE(image.size(), QSize(lSize, lSize));
    QVERIFY(image.hasAlphaChannel());
}

void tst_Install::desktopFile()
{
    const QString sFile =
        QDir(m_prefix.path()).filePath(QStringLiteral("share/applications/quillbox.desktop"));
    const QString sValidator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (sValidator.isEmpty())
        QFAIL("desktop-file-validate fehlt (Paket desktop-file-utils, scripts/install-deps.sh)");
    const RunResult r = Run(sValidator, {sFile});
    // The output is searched too, so a reported error fails the test even with exit code 0.
    QVERIFY2(r.lExit == 0 && !r.sOut.contains(QStringLiteral("error")),
             qPrintable(r.sOut + r.sErr));

    // The keys of the one group, read as the desktop reads them (QSettings
    // would take the list separators for comments).
    QFile file(sFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList vLines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(vLines.value(0), QStringLiteral("[Desktop Entry]"));
    QHash<QString, QString> entry;
    // Only the first "=" separates: "a=b=c" gives the key "a" and the value "b=c". Lines without
    // one, such as the empty string after the last line break, are passed over.
    for (const QString& sLine : vLines.mid(1))
        if (sLine.contains(QLatin1Char('=')))
            entry.insert(sLine.section(QLatin1Char('='), 0, 0), sLine.section(QLatin1Char('='), 1));
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("quillbox %f"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("quillbox"));
    QCOMPARE(entry.value(QStringLiteral("MimeType")), QStringLiteral("application/x-quillbox;"));
    QVERIFY(entry.value(QStringLiteral("Comment")).contains(QStringLiteral("Notizen")));
}

// The desktop's file type database, pointed at the prefix only, names a .qbx
// file a Quillbox data file.
void tst_Install::fileTypeIsQuillbox()
{
    // Set before the database is first asked, because Qt reads its folders then. The value stays
    // for the rest of the process, and programs started later by Run() inherit it.
    qputenv("XDG_DATA_DIRS", QDir(m_prefix.path()).filePath(QStringLiteral("share")).toLocal8Bit());
    QMimeDatabase db;
    // MatchExtension goes by the name alone, so the file need not exist.
    const QMimeType type =
        db.mimeTypeForFile(QStringLiteral("/tmp/privat.qbx"), QMimeDatabase::MatchExtension);
    QCOMPARE(type.name(), QStringLiteral("application/x-quillbox"));
    QCOMPARE(type.iconName(), QStringLiteral("quillbox"));
}

// The installed terminal tool loads the installed framework (from
// <prefix>/lib/quillbox) and reads a data file.
void tst_Install::installedToolFindsItsFramework()
{
    QTemporaryDir work;
    const QString sData = work.filePath(QStringLiteral("probe.qbx"));
    QFile file(sData);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Plain text: the line in brackets is the entry's title, the next its content. The file is
    // closed before the tool starts so that the buffered text is on disk.
    file.write("[Erster Eintrag]\r\nHallo\r\n");
    file.close();
    const RunResult r =
        Run(QDir(m_prefix.path()).filePath(QStringLiteral("bin/quillbox-cli")),
            {QStringLiteral("ls"), QStringLiteral("--password-stdin"), sData}, "x\n");
    // Checked before the output, with the error text as message: if the framework cannot be
    // loaded, the loader's complaint appears here.
    QVERIFY2(r.lExit == 0, qPrintable(r.sErr));
    // The exact comparison also shows that "ls" prints titles without contents, and ends lines
    // with LF although the file uses CR LF.
    QCOMPARE(r.sOut, QStringLiteral("Erster Eintrag\n"));
}

// The folder the installed program looks in (relative to its own folder, fixed
// at configure time) is the folder the manual is installed to.
void tst_Install::manualWhereTheInstalledProgramLooks()
{
    const QString sFolder =
        cuFwInit::InstalledHelpFolder(QDir(m_prefix.path()).filePath(QStringLiteral("bin")));
    // The slash is part of the comparison so that a neighbour such as "/tmp/ab" does not pass for
    // the prefix "/tmp/a".
    QVERIFY2(sFolder.startsWith(m_prefix.path() + QLatin1Char('/')), qPrintable(sFolder));
    QVERIFY2(QFileInfo(QDir(sFolder).filePath(qbx::HelpFileName)).isFile(), qPrintable(sFolder));
}

QBX_TEST_MAIN(tst_Install)
#include "tst_install.moc"
