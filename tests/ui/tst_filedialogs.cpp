// Where the main window's file dialogs start and what they remember: every
// one goes through the shared dialogs, so the folder chosen becomes the start
// folder of the next one ("LastPath"); none starts in the program's folder.
#include "MainWindowFixture.h"

#include "mCommon.h"
#include "mGlobal.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

using namespace uitest;

class TestFileDialogs : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    static QString Clean(const QString& s) { return QDir::cleanPath(s); }

private slots:
    void init() { Modal().Reset(); }
    void cleanup()
    {
        f.Release();
        SetProgramFolder(QString());
    }

    void dialogsStartAndRemember_data()
    {
        QTest::addColumn<QString>("sCommand");
        QTest::addColumn<QString>("sStart");    // "shared", "data" (folder of the open file)
        QTest::addColumn<QString>("sFileName"); // the name proposed
        QTest::addColumn<bool>("fDefaultTxt");  // a default.txt lies beside the data file
        QTest::newRow("Speichern unter") << "mFile_SaveAs"
                                         << "shared"
                                         << "notizen.qbx" << false;
        QTest::newRow("Klartextdatei öffnen") << "mFile_OpenUncrypted"
                                              << "data"
                                              << "" << false;
        QTest::newRow("Klartextdatei öffnen, default.txt there") << "mFile_OpenUncrypted"
                                                                 << "data"
                                                                 << "default.txt" << true;
        QTest::newRow("Im Klartext speichern") << "mFile_SaveUncrypted"
                                               << "data"
                                               << "notizen.txt" << false;
    }
    void dialogsStartAndRemember()
    {
        QFETCH(QString, sCommand);
        QFETCH(QString, sStart);
        QFETCH(QString, sFileName);
        QFETCH(bool, fDefaultTxt);
        f.OpenPlain({{"A", "Alpha"}});
        const QString sShared = f.Path(QStringLiteral("ablage"));
        const QString sChosen = f.Path(QStringLiteral("ziel"));
        const QString sProgram = f.Path(QStringLiteral("programm"));
        for (const QString& s : {sShared, sChosen, sProgram})
            QVERIFY(QDir().mkpath(s));
        SetProgramFolder(sProgram);
        if (fDefaultTxt)
            QVERIFY(WriteBytes(f.Path(QStringLiteral("default.txt")), PlainForm({{"T", "t"}})));
        const QString sAnswer =
            sChosen +
            (sCommand == "mFile_SaveAs" ? QStringLiteral("/neu.qbx") : QStringLiteral("/text.txt"));
        if (sCommand == "mFile_OpenUncrypted")
            QVERIFY(WriteBytes(sAnswer, PlainForm({{"X", "x"}})));
        FileDialogs().SetInitialFolder(sShared);
        if (sCommand == "mFile_SaveAs")
            ScriptPassword(Password); // the plain-text data get a password first
        if (sCommand == "mFile_SaveUncrypted")
            Modal().vMessageAnswers.enqueue(tmfw::IdYes); // notes in the clear: asked first
        Modal().vFileAnswers.enqueue(sAnswer);

        auto* pCommand = f.W().findChild<QAction*>(sCommand);
        QVERIFY(pCommand);
        pCommand->trigger();

        const auto vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        const QString sExpected = sStart == "shared" ? sShared : f.dir->path();
        QCOMPARE(Clean(vDialogs[0].vData.value("sFolder").toString()), Clean(sExpected));
        QCOMPARE(vDialogs[0].vData.value("sFileName").toString(), sFileName);
        // The folder chosen is where the next dialog starts, and "LastPath".
        QCOMPARE(Clean(FileDialogs().InitialFolder()), Clean(sChosen));
    }

    // With no other folder known, a dialog never starts where the program
    // lies: the folder of the open data file comes first.
    void programFolderIsNoStartFolder()
    {
        f.OpenPlain({{"A", "Alpha"}});
        const QString sProgram = f.Path(QStringLiteral("programm"));
        QVERIFY(QDir().mkpath(sProgram));
        SetProgramFolder(sProgram);
        QCOMPARE(Clean(UserFilesFolder(sProgram)), Clean(f.dir->path()));
        QCOMPARE(Clean(UserFilesFolder(sProgram + QLatin1Char('/'))), Clean(f.dir->path()));
        QCOMPARE(Clean(UserFilesFolder(QStringLiteral("/"))), Clean(f.dir->path()));
        QCOMPARE(Clean(UserFilesFolder(QString())), Clean(f.dir->path()));
        QCOMPARE(UserFilesFolder(f.Path(QStringLiteral("x"))), f.Path(QStringLiteral("x")));

        FileDialogs().SetInitialFolder(sProgram);
        f.W().mFile_Open->trigger();
        const auto vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(Clean(vDialogs[0].vData.value("sFolder").toString()), Clean(f.dir->path()));
    }

    // Nothing open and no folder known: the documents folder, or the home
    // folder where there is none (never the folder the program was started
    // from).
    void startFolderWithNothingOpen()
    {
        f.Release();
        const QString sDocuments =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir(sDocuments).removeRecursively();
        QCOMPARE(Clean(UserFilesFolder(QString())), Clean(QDir::homePath()));
        QCOMPARE(Clean(UserFilesFolder(QStringLiteral("/"))), Clean(QDir::homePath()));
        QVERIFY(QDir().mkpath(sDocuments));
        QCOMPARE(Clean(UserFilesFolder(QString())), Clean(sDocuments));
        QVERIFY(QDir(sDocuments).removeRecursively());
    }
};

QBX_TEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
