// The data file at start-up as the user meets it: a bad file named on the
// command line or picked in the no-data-file dialog never costs the file the
// program remembers, a picked file that does not open leads back to that
// dialog, names on the command line are full paths, a folder is called a
// folder, and after a wrong password the next try replaces it.
#include "ProgramTestUtil.h"

#include "cuPasswordEdit.h"
#include "frmPassword.h"
#include "mCommon.h"
#include "pApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qbxtest;

class TestStartFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_pStore;
    std::unique_ptr<QTemporaryDir> m_pDir;

    QString Path(const QString& sName) const { return m_pDir->filePath(sName); }

    // Makes the file of kind sKind at sPath: "good" a data file that opens,
    // "random" bytes, "empty" no bytes at all, "folder" a folder.
    static bool Make(const QString& sKind, const QString& sPath)
    {
        if (sKind == QLatin1String("good"))
            return WritePlainDataFile(sPath, QStringLiteral("Gut"));
        if (sKind == QLatin1String("random")) {
            QByteArray bytes;
            for (int i = 0; i < 3000; ++i)
                bytes.append(char((i * 7919 + 13) % 256));
            return WriteFile(sPath, bytes);
        }
        if (sKind == QLatin1String("empty"))
            return WriteFile(sPath, QByteArray());
        return QDir().mkpath(sPath);
    }

    // Runs Init and releases the application object, as a start-up does.
    bool StartAndEnd(const QStringList& vArgs, QString* pOpened = nullptr)
    {
        auto app = std::make_unique<pApp>();
        app->SetCommandLine(vArgs);
        bool fCreate = false;
        bool fOpen = false;
        try {
            fOpen = app->Init(fCreate);
        } catch (...) {
            fOpen = false;
        }
        if (pOpened)
            *pOpened = app->DataFile() ? app->DataFilename() : QString();
        app.reset();
        return fOpen;
    }

    static QStringList MessageTexts()
    {
        QStringList v;
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
            v << c.sText;
        return v;
    }

private slots:
    void initTestCase() { m_pStore = std::make_unique<SettingsStore>(); }
    void cleanupTestCase() { m_pStore.reset(); }

    void init()
    {
        Modal().Reset();
        m_pStore->Clear();
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("prog")));
        SetProgramFolder(Path(QStringLiteral("prog")));
    }

    // Only a file that opened replaces "DataFile": the next start still
    // finds the remembered file.
    void badFileOnTheCommandLineKeepsTheRememberedFile_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::newRow("random bytes") << "random";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("folder") << "folder";
    }
    void badFileOnTheCommandLineKeepsTheRememberedFile()
    {
        QFETCH(QString, sKind);
        const QString sRemembered = Path(QStringLiteral("gemerkt.qbx"));
        const QString sBad = Path(QStringLiteral("kaputt.qbx"));
        QVERIFY(Make(QStringLiteral("good"), sRemembered));
        QVERIFY(Make(sKind, sBad));
        m_pStore->SetValue(QStringLiteral("DataFile"), sRemembered);

        QString sOpened;
        StartAndEnd({sBad}, &sOpened);
        QCOMPARE(m_pStore->Value(QStringLiteral("DataFile")).toString(), sRemembered);

        // The next start opens the remembered file without a dialog.
        Modal().Reset();
        QVERIFY(StartAndEnd({}, &sOpened));
        QCOMPARE(sOpened, sRemembered);
        QVERIFY(Modal().CallsOf(QStringLiteral("frmDataFile")).isEmpty());
    }

    // A file picked in the no-data-file dialog that does not open: the user
    // is told why and is back in that dialog; what the program remembers
    // stays until a file opens.
    void pickedFileThatDoesNotOpenLeadsBackToTheDialog_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::addColumn<bool>("fThenGood"); // then a good file, else "Programm beenden"
        QTest::newRow("random bytes, then a good file") << "random" << true;
        QTest::newRow("random bytes, then ended") << "random" << false;
    }
    void pickedFileThatDoesNotOpenLeadsBackToTheDialog()
    {
        QFETCH(QString, sKind);
        QFETCH(bool, fThenGood);
        // The remembered file is gone; No keeps its name (message 107).
        const QString sGone = Path(QStringLiteral("weg.qbx"));
        m_pStore->SetValue(QStringLiteral("DataFile"), sGone);
        const QString sBad = Path(QStringLiteral("kaputt.qbx"));
        const QString sGood = Path(QStringLiteral("gut.qbx"));
        QVERIFY(Make(sKind, sBad));
        QVERIFY(Make(QStringLiteral("good"), sGood));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sBad));
        Modal().ScriptForm(QStringLiteral("frmDataFile"),
                           fThenGood ? DataFileChosen(sGood) : ProgramEnded());

        QString sOpened;
        QCOMPARE(StartAndEnd({}, &sOpened), fThenGood);
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), 2);
        const QStringList vTexts = MessageTexts();
        QCOMPARE(vTexts.size(), 2); // 107, then why the picked file did not open
        QVERIFY2(vTexts.at(1).contains(sBad), qPrintable(vTexts.at(1)));
        QCOMPARE(sOpened, fThenGood ? sGood : QString());
        QCOMPARE(m_pStore->Value(QStringLiteral("DataFile")).toString(), fThenGood ? sGood : sGone);
    }

    // A name relative to the folder the program was started in is shown,
    // opened and remembered as its full path.
    void relativeNameOnTheCommandLine_data()
    {
        QTest::addColumn<QString>("sArg");
        QTest::addColumn<bool>("fExists");
        QTest::newRow("existing file") << "notizen.qbx" << true;
        QTest::newRow("existing file, dot parts") << "./prog/../notizen.qbx" << true;
        QTest::newRow("missing file") << "fehlt.qbx" << false;
    }
    void relativeNameOnTheCommandLine()
    {
        QFETCH(QString, sArg);
        QFETCH(bool, fExists);
        QVERIFY(Make(QStringLiteral("good"), Path(QStringLiteral("notizen.qbx"))));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        const QString sWas = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_pDir->path()));
        QString sOpened;
        const bool fOpen = StartAndEnd({sArg}, &sOpened);
        QVERIFY(QDir::setCurrent(sWas));

        const QString sFull = QDir::cleanPath(m_pDir->path() + u'/' + sArg);
        QVERIFY(QDir::isAbsolutePath(sFull));
        QCOMPARE(fOpen, fExists);
        if (fExists) {
            QCOMPARE(sOpened, sFull);
        } else {
            QCOMPARE(MessagesShown().value(0), 145);
            QVERIFY2(MessageTexts().value(0).contains(u'\'' + sFull + u'\''),
                     qPrintable(MessageTexts().value(0)));
        }
    }

    // An export killed after naming its text left every note in the clear
    // beside the export the window proposes (the data file's name with
    // ".txt"); the next start takes it away, nothing else.
    void startTakesAwayWhatAKilledExportLeft()
    {
        const QString sData = Path(QStringLiteral("notizen.qbx"));
        QVERIFY(Make(QStringLiteral("good"), sData));
        const QStringList vLeftovers = {QStringLiteral(".notizen.txt.qbxtmp-Ab12Cd"),
                                        QStringLiteral(".andere.txt.qbxtmp-Ab12Cd")};
        for (const QString& s : vLeftovers)
            QVERIFY(WriteFile(Path(s), "[Konto]\r\nPIN 1234"));
        QString sOpened;
        QVERIFY(StartAndEnd({sData}, &sOpened));
        QCOMPARE(sOpened, sData);
        QVERIFY(!QFile::exists(Path(vLeftovers[0])));
        QVERIFY(QFile::exists(Path(vLeftovers[1])));
    }

    // A folder named on the command line is called a folder, not missing.
    void folderOnTheCommandLineIsCalledAFolder()
    {
        const QString sFolder = Path(QStringLiteral("ordner.qbx"));
        QVERIFY(Make(QStringLiteral("folder"), sFolder));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        QVERIFY(!StartAndEnd({sFolder}));
        const QStringList vTexts = MessageTexts();
        QVERIFY(!vTexts.isEmpty());
        QCOMPARE(MessagesShown().value(0), 0);
        QVERIFY2(vTexts.at(0).contains(QStringLiteral("Ordner")), qPrintable(vTexts.at(0)));
        QVERIFY2(vTexts.at(0).contains(sFolder), qPrintable(vTexts.at(0)));
        // The search went on to the dialog, as after a missing file.
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), 1);
    }

    // "LastPath" that names no folder of the user's files (missing, the
    // program's folder, the root) starts the dialogs in the documents folder.
    void lastPathNeverThePrograms_data()
    {
        QTest::addColumn<QString>("sLastPath"); // "<none>": not stored
        QTest::addColumn<bool>("fDocuments");
        QTest::newRow("not stored") << "<none>" << true;
        QTest::newRow("program folder") << "{prog}" << true;
        QTest::newRow("program folder with separator") << "{prog}/" << true;
        QTest::newRow("root") << "/" << true;
        QTest::newRow("a folder of the user") << "{dir}" << false;
    }
    void lastPathNeverThePrograms()
    {
        QFETCH(QString, sLastPath);
        QFETCH(bool, fDocuments);
        sLastPath.replace(QStringLiteral("{prog}"), Path(QStringLiteral("prog")));
        sLastPath.replace(QStringLiteral("{dir}"), m_pDir->path());
        if (sLastPath != QLatin1String("<none>"))
            m_pStore->SetValue(QStringLiteral("LastPath"), sLastPath);
        const QString sDocuments = fwApp()->Library().SpecialFolders().FolderPath(5);
        QVERIFY(!sDocuments.isEmpty());
        pApp app;
        QCOMPARE(QDir::cleanPath(fwApp()->Library().FileDialogs().InitialFolder()),
                 QDir::cleanPath(fDocuments ? sDocuments : sLastPath));
    }

    // At the first start the user asks for a new data file and then cancels
    // its password: back in the no-data-file dialog, not out of the program.
    void newFilesPasswordCancelledLeadsBackToTheDialog_data()
    {
        QTest::addColumn<QString>("sThen"); // "good": an existing file, "end": Programm beenden
        QTest::addColumn<bool>("fOverExisting");
        QTest::newRow("then an existing file") << "good" << false;
        QTest::newRow("then ended") << "end" << false;
        QTest::newRow("over an existing file, then ended") << "end" << true;
    }
    void newFilesPasswordCancelledLeadsBackToTheDialog()
    {
        QFETCH(QString, sThen);
        QFETCH(bool, fOverExisting);
        const QString sNew = Path(QStringLiteral("neu.qbx"));
        const QString sGood = Path(QStringLiteral("gut.qbx"));
        QVERIFY(Make(QStringLiteral("good"), sGood));
        if (fOverExisting)
            QVERIFY(Make(QStringLiteral("good"), sNew));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sNew, true));
        Modal().ScriptForm(QStringLiteral("frmPassword"), [](QVariantMap& v) {
            v.insert(QStringLiteral("chkCancel"), true);
            return 0;
        });
        Modal().ScriptForm(QStringLiteral("frmDataFile"),
                           sThen == QLatin1String("good") ? DataFileChosen(sGood) : ProgramEnded());

        QString sOpened;
        QCOMPARE(StartAndEnd({}, &sOpened), sThen == QLatin1String("good"));
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), 2);
        const auto vPasswords = Modal().CallsOf(QStringLiteral("frmPassword"));
        QCOMPARE(vPasswords.size(), 1);
        QCOMPARE(vPasswords[0].vData.value(QStringLiteral("eMode")).toInt(),
                 int(qbx::ePasswordMode::Create));
        QCOMPARE(sOpened, sThen == QLatin1String("good") ? sGood : QString());
        // Nothing was made, or replaced, where the new file was to go.
        QCOMPARE(QFile::exists(sNew), fOverExisting);
    }

    // After a wrong password the field is selected: the right password typed
    // next replaces it and is accepted.
    void wrongPasswordIsReplacedByTheNextTry_data()
    {
        QTest::addColumn<QString>("sWrong");
        QTest::newRow("wrong word") << "falsch";
        QTest::newRow("right word in other case") << "GEHEIM";
    }
    void wrongPasswordIsReplacedByTheNextTry()
    {
        QFETCH(QString, sWrong);
        const QString sSalt = QStringLiteral("AbCdEfGhIj");
        frmPassword dlg;
        dlg.pubInit(Path(QStringLiteral("a.qbx")),
                    cuDataFileHeader::PWVerifier(QStringLiteral("Geheim"), sSalt), sSalt,
                    qbx::ePasswordMode::Query, false);
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.txtPW));

        QTest::keyClicks(QApplication::focusWidget(), sWrong);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(MessagesShown(), QList<int>{112});
        QVERIFY(dlg.isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.txtPW));

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Geheim"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(MessagesShown(), QList<int>{112});
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.chkCancel->isChecked());
    }
};

QBX_TEST_MAIN(TestStartFiles)
#include "tst_startfiles.moc"
