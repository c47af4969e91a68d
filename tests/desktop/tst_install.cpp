// "cmake --install" into an empty prefix: the programs, the framework where the
// installed programs look for it, the manual where the help file rules find
// it, the icons in every size, a valid .desktop file and the .qbx file type,
// told by its name and by its content.
#include "TestEnv.h"
#include "cuFwInit.h"
#include "mAppIcon.h"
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
    void fileTypeIsQuillbox_data();
    void fileTypeIsQuillbox();
    void menuEntryIsTheProgramsDesktopFileName();
    void installedToolFindsItsFramework();
    void manualWhereTheInstalledProgramLooks();

private:
    bool MergedMimeDatabase();

    QTemporaryDir m_prefix;
    QTemporaryDir m_mimeShare;
    bool m_fMimeShareBuilt = false;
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
    QTest::addColumn<bool>("fExecutable");
    QTest::newRow("program") << "bin/quillbox" << true;
    QTest::newRow("terminal tool") << "bin/quillbox-cli" << true;
    QTest::newRow("framework") << "lib/quillbox/libtmfwhl40.so" << false;
    QTest::newRow("manual") << "share/quillbox/help/quillbox.html" << false;
    QTest::newRow("manual's picture") << "share/quillbox/help/quillbox.png" << false;
    QTest::newRow("menu entry") << "share/applications/de.tessmark.quillbox.desktop" << false;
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

// The program's icon and the data file type's own icon, in every size.
void tst_Install::iconSizes_data()
{
    QTest::addColumn<int>("lSize");
    QTest::addColumn<QString>("sIcon");
    for (int lSize : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QTest::addRow("program %dx%d", lSize, lSize) << lSize << QStringLiteral("apps/quillbox");
        QTest::addRow("file type %dx%d", lSize, lSize)
            << lSize << QStringLiteral("mimetypes/application-x-quillbox");
    }
}

void tst_Install::iconSizes()
{
    QFETCH(int, lSize);
    QFETCH(QString, sIcon);
    const QString sFile =
        QDir(m_prefix.path())
            .filePath(QStringLiteral("share/icons/hicolor/%1x%1/%2.png").arg(lSize).arg(sIcon));
    const QImage image(sFile);
    QVERIFY2(!image.isNull(), qPrintable(sFile));
    QCOMPARE(image.size(), QSize(lSize, lSize));
    QVERIFY(image.hasAlphaChannel());
}

void tst_Install::desktopFile()
{
    const QString sFile =
        QDir(m_prefix.path())
            .filePath(QStringLiteral("share/applications/de.tessmark.quillbox.desktop"));
    const QString sValidator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (sValidator.isEmpty())
        QFAIL("desktop-file-validate fehlt (Paket desktop-file-utils, scripts/install-deps.sh)");
    const RunResult r = Run(sValidator, {sFile});
    QVERIFY2(r.lExit == 0 && !r.sOut.contains(QStringLiteral("error")),
             qPrintable(r.sOut + r.sErr));

    // The keys of the one group, read as the desktop reads them (QSettings
    // would take the list separators for comments).
    QFile file(sFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList vLines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(vLines.value(0), QStringLiteral("[Desktop Entry]"));
    QHash<QString, QString> entry;
    for (const QString& sLine : vLines.mid(1))
        if (sLine.contains(QLatin1Char('=')))
            entry.insert(sLine.section(QLatin1Char('='), 0, 0), sLine.section(QLatin1Char('='), 1));
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("quillbox %f"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("quillbox"));
    QCOMPARE(entry.value(QStringLiteral("MimeType")), QStringLiteral("application/x-quillbox;"));
    QVERIFY(entry.value(QStringLiteral("Comment")).contains(QStringLiteral("Notizen")));
}

// One database of the system's types and the installed file type, as
// update-mime-database makes it when both lie in one prefix (the package in
// /usr), pointed at by XDG_DATA_DIRS alone. (Qt 6.4 compares the priorities of
// content rules only within one database, so a second prefix beside /usr would
// test Qt rather than the rule.)
bool tst_Install::MergedMimeDatabase()
{
    if (m_fMimeShareBuilt)
        return true;
    const QString sSystem = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
    const QString sUpdate = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (!QFileInfo(sSystem).isFile() || sUpdate.isEmpty()) {
        qWarning("shared-mime-info fehlt (scripts/install-deps.sh)");
        return false;
    }
    const QDir mime(m_mimeShare.filePath(QStringLiteral("mime")));
    if (!mime.mkpath(QStringLiteral("packages")) ||
        !QFile::copy(sSystem, mime.filePath(QStringLiteral("packages/freedesktop.org.xml"))) ||
        !QFile::copy(
            QDir(m_prefix.path()).filePath(QStringLiteral("share/mime/packages/quillbox.xml")),
            mime.filePath(QStringLiteral("packages/quillbox.xml"))))
        return false;
    // Set first: update-mime-database notes on standard error a folder outside
    // the search path, and anything else it says there is a fault of the file.
    qputenv("XDG_DATA_DIRS", m_mimeShare.path().toLocal8Bit());
    const RunResult r = Run(sUpdate, {mime.path()});
    if (r.lExit != 0 || !r.sErr.isEmpty()) {
        qWarning("update-mime-database: %s", qPrintable(r.sOut + r.sErr));
        return false;
    }
    m_fMimeShareBuilt = true;
    return true;
}

// The desktop's file type database, with the system's types (whose MATLAB
// rule takes any file that starts with "##"), names a Quillbox data
// file by its name and, without the name, by the banner every enciphered data
// file starts with; a file that only starts like it stays what it was.
void tst_Install::fileTypeIsQuillbox_data()
{
    QTest::addColumn<QString>("sName");
    QTest::addColumn<QString>("sContent");
    QTest::addColumn<bool>("fQuillbox");
    QTest::newRow("enciphered, .qbx") << "privat.qbx"
                                      << "enciphered" << true;
    QTest::newRow("enciphered, no extension") << "privat"
                                              << "enciphered" << true;
    QTest::newRow("enciphered, renamed .bin") << "privat.bin"
                                              << "enciphered" << true;
    QTest::newRow("plain text form, .qbx") << "klartext.qbx"
                                           << "plain" << true;
    QTest::newRow("hash lines, no extension") << "skript"
                                              << "hashes" << false;
    QTest::newRow("banner's first line only") << "halb"
                                              << "first line" << false;
}

void tst_Install::fileTypeIsQuillbox()
{
    QFETCH(QString, sName);
    QFETCH(QString, sContent);
    QFETCH(bool, fQuillbox);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString sFile = work.filePath(sName);
    const QByteArray firstLine = QByteArray(64, '#') + "\r\n";
    if (sContent == QLatin1String("enciphered")) {
        // A real data file, written by the installed terminal tool.
        QFile plain(work.filePath(QStringLiteral("start.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("[Bank]\r\nGirokonto\r\n");
        plain.close();
        const QString sMade = work.filePath(QStringLiteral("made.qbx"));
        const RunResult r = Run(
            QDir(m_prefix.path()).filePath(QStringLiteral("bin/quillbox-cli")),
            {QStringLiteral("import"), QStringLiteral("--password-stdin"), plain.fileName(), sMade},
            "Geheim-7\n");
        QVERIFY2(r.lExit == 0, qPrintable(r.sErr));
        QVERIFY(QFile::rename(sMade, sFile));
    } else {
        QFile file(sFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (sContent == QLatin1String("plain"))
            file.write("[Bank]\r\nGirokonto\r\n");
        else if (sContent == QLatin1String("hashes"))
            file.write("## Einstellungen\n## zweite Zeile\nx = 1\n");
        else
            file.write(firstLine + "# Eine andere Datei\r\n" + firstLine);
    }

    QVERIFY(MergedMimeDatabase());
    QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(sFile);
    QVERIFY2((type.name() == QLatin1String("application/x-quillbox")) == fQuillbox,
             qPrintable(type.name()));
    if (fQuillbox)
        QCOMPARE(type.iconName(), QStringLiteral("application-x-quillbox"));
    if (sContent == QLatin1String("enciphered"))
        QCOMPARE(db.mimeTypeForFile(sFile, QMimeDatabase::MatchContent).name(),
                 QStringLiteral("application/x-quillbox"));
}

// The menu entry carries the name the program gives its windows as their
// desktop file name, and the AppStream data launches that entry.
void tst_Install::menuEntryIsTheProgramsDesktopFileName()
{
    SetAppIcon();
    const QString sEntry = QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
    const QDir share(QDir(m_prefix.path()).filePath(QStringLiteral("share")));
    QCOMPARE(QDir(share.filePath(QStringLiteral("applications")))
                 .entryList({QStringLiteral("*.desktop")}, QDir::Files),
             QStringList() << sEntry);
    QFile metainfo(share.filePath(QStringLiteral("metainfo/de.tessmark.quillbox.metainfo.xml")));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(metainfo.readAll())
                .contains(
                    QStringLiteral("<launchable type=\"desktop-id\">%1</launchable>").arg(sEntry)));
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
