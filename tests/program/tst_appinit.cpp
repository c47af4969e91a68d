// The application object: the start-up loop of Init with the dialogs scripted,
// "LastPath", and what its release writes.
#include "ProgramTestUtil.h"

#include "mCommon.h"
#include "mGlobal.h"
#include "pApp.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace qbxtest;

// Drives pApp::Init from start to result without a user: each test queues the answers of the forms
// it expects, creates the application object, calls Init and then examines which forms were shown
// and with what data. Answers queued for the same form are used in the order they were scripted,
// one per showing, so the scripting order mirrors the path through the start-up loop. The settings
// store outlives the single tests but is emptied before each, because destroying the application
// object writes to it.
class TestAppInit : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_pStore;
    // Lives as long as the test object, unlike m_pDir, so the enciphered file in it survives from
    // test to test.
    QTemporaryDir m_baseDir;
    // Replaced before every test, which also deletes the files of the previous one.
    std::unique_ptr<QTemporaryDir> m_pDir;
    QString m_sEnciphered; // made once: the key derivation is slow on purpose

    QString Path(const QString& sName) const { return m_pDir->filePath(sName); }

    // Sets the command line before the caller runs Init. Init is left to the caller, since some
    // checks concern the object before or without it.
    std::unique_ptr<pApp> NewApp(const QStringList& vArgs = {})
    {
        auto p = std::make_unique<pApp>();
        p->SetCommandLine(vArgs);
        return p;
    }

    // Returns the data of each password dialog shown since the last Modal().Reset(), in order. The
    // size tells how often a password was asked.
    QList<QVariantMap> PasswordCalls() const
    {
        QList<QVariantMap> v;
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("frmPassword")))
            v.append(c.vData);
        return v;
    }

private slots:
    void initTestCase()
    {
        m_pStore = std::make_unique<SettingsStore>();
        m_sEnciphered = m_baseDir.filePath(QStringLiteral("privat.qbx"));
        MakeDataFile(m_sEnciphered, QStringLiteral("geheim"));
    }
    // The store's destructor calls SetAppEx(nullptr), so after this AppEx() must not be used.
    void cleanupTestCase() { m_pStore.reset(); }

    void init()
    {
        // Drops the recorded calls, among them the password call MakeDataFile caused in
        // initTestCase; the tests count from zero.
        Modal().Reset();
        // An application object released at the end of the previous test may have stored LastPath,
        // DataFile and a recent file, which would steer the next start.
        m_pStore->Clear();
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("prog")));
        // An empty program folder, so no data file can be picked up from there.
        SetProgramFolder(Path(QStringLiteral("prog")));
    }

    void endedInTheDialogAsksNoPassword()
    {
        // No command line and an empty store leave no file to open, so Init has to ask with this
        // dialog.
        Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        auto app = NewApp();
        bool fCreate = false;
        QVERIFY(!app->Init(fCreate));
        QVERIFY(PasswordCalls().isEmpty());
    }

    void cancelAtThePassword()
    {
        Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordCancelled());
        auto app = NewApp({m_sEnciphered});
        bool fCreate = false;
        QVERIFY(!app->Init(fCreate));
        QCOMPARE(app->DataFile(), nullptr);
        const QList<QVariantMap> vCalls = PasswordCalls();
        // QCOMPARE leaves the function on a mismatch, which protects the vCalls[0] accesses below.
        QCOMPARE(vCalls.size(), 1);
        QCOMPARE(vCalls[0].value("sDataFile").toString(), m_sEnciphered);
        // Mode 0 goes with opening an existing file; the tests that create one expect 1.
        QCOMPARE(vCalls[0].value("eMode").toInt(), 0);
        QCOMPARE(vCalls[0].value("fAllowBrowseButton").toBool(), true);
        QCOMPARE(vCalls[0].value("sSalt").toString().size(), 10);
        // The scripted cancel sets nothing but chkCancel, so this sPW comes from the data the
        // program handed to the dialog.
        QVERIFY(!vCalls[0].value("sPW").toString().isEmpty());
    }

    void newDataFileThenCancelAsksForTheLocatedFileAgain()
    {
        Modal().ScriptForm(QStringLiteral("frmPassword"), NewDataFileWanted());
        // Cancels the new-file dialog: empty path and result 0. Init must then return to the
        // located file instead of giving up.
        Modal().ScriptForm(QStringLiteral("dlgNewDataFile"), [](QVariantMap& v) {
            v.insert(QStringLiteral("sPath"), QString());
            return 0;
        });
        // Second answer for frmPassword, used when the dialog comes up again after the cancelled
        // new-file dialog.
        Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordGiven(QStringLiteral("geheim")));
        auto app = NewApp({m_sEnciphered});
        bool fCreate = false;
        QVERIFY(app->Init(fCreate));
        // The detour through the new-file dialog must leave no trace: the file is opened, not
        // created.
        QVERIFY(!fCreate);
        const QList<QVariantMap> vCalls = PasswordCalls();
        QCOMPARE(vCalls.size(), 2);
        for (const QVariantMap& v : vCalls) {
            QCOMPARE(v.value("sDataFile").toString(), m_sEnciphered);
            QCOMPARE(v.value("eMode").toInt(), 0);
        }
        QCOMPARE(app->DataFilename(), m_sEnciphered);
        QVERIFY(app->DataFile());
        QCOMPARE(app->PW(), QStringLiteral("geheim"));
    }

    void newDataFileCompleted()
    {
        const QString sNew = Path(QStringLiteral("neu.qbx"));
        Modal().ScriptForm(QStringLiteral("frmPassword"), NewDataFileWanted());
        Modal().ScriptForm(QStringLiteral("dlgNewDataFile"), [sNew](QVariantMap& v) {
            v.insert(QStringLiteral("sPath"), sNew);
            return 1;
        });
        // This password is for neu.qbx. The enciphered file from the command line was given up at
        // the first dialog.
        Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordGiven(QStringLiteral("neu-pw")));
        auto app = NewApp({m_sEnciphered});
        bool fCreate = false;
        QVERIFY(app->Init(fCreate));
        QCOMPARE(app->DataFilename(), sNew);
        QVERIFY(QFile::exists(sNew));
        QCOMPARE(app->DataFile()->Sections().Count(), 1);
        const QList<QVariantMap> vCalls = PasswordCalls();
        QCOMPARE(vCalls.size(), 2);
        // For a new file the dialog runs in mode 1 and offers no browse button.
        QCOMPARE(vCalls[1].value("eMode").toInt(), 1);
        QCOMPARE(vCalls[1].value("fAllowBrowseButton").toBool(), false);
    }

    void newFileChosenInTheDialog_data()
    {
        QTest::addColumn<bool>("fExisting");
        QTest::addColumn<bool>("fGiven");
        QTest::newRow("new name, password given") << false << true;
        // A cancelled password leads back to the no-data-file dialog (ended
        // there with "Programm beenden").
        QTest::newRow("new name, password cancelled: no file") << false << false;
        QTest::newRow("existing file, password given: replaced") << true << true;
        QTest::newRow("existing file, password cancelled: kept") << true << false;
    }

    void newFileChosenInTheDialog()
    {
        QFETCH(bool, fExisting);
        QFETCH(bool, fGiven);
        const QString sFile = Path(QStringLiteral("daten.qbx"));
        if (fExisting)
            QVERIFY(WritePlainDataFile(sFile, QStringLiteral("Alt")));
        // Empty when the file does not exist, since ReadFile returns an empty array if it cannot
        // open it. The existence check further down tells a missing file from an empty one.
        const QByteArray before = ReadFile(sFile);
        Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sFile, true));
        Modal().ScriptForm(QStringLiteral("frmPassword"),
                           fGiven ? PasswordGiven(QStringLiteral("pw")) : PasswordCancelled());
        // After a cancelled password the no-data-file dialog comes a second time and needs an
        // answer; with a password given it is shown once.
        if (!fGiven)
            Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        auto app = NewApp();
        bool fCreate = false;
        QCOMPARE(app->Init(fCreate), fGiven);
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), fGiven ? 1 : 2);

        const QList<QVariantMap> vCalls = PasswordCalls();
        QCOMPARE(vCalls.size(), 1);
        QCOMPARE(vCalls[0].value("eMode").toInt(), 1);
        // Only a new name with a cancelled password leaves no file: false || false.
        QCOMPARE(QFile::exists(sFile), fExisting || fGiven);
        if (fGiven) {
            // An existing file held "[Alt]" and its text, a new one counts as empty; in both cases
            // the content must have changed.
            QVERIFY(ReadFile(sFile) != before);
            QCOMPARE(app->DataFile()->Sections().Item(QStringLiteral("Neuer Eintrag")).Name(),
                     QStringLiteral("Neuer Eintrag"));
        } else {
            // The old file may not be touched before the password is confirmed.
            QCOMPARE(ReadFile(sFile), before);
        }
    }

    // Reported, and the user is back in the no-data-file dialog.
    void missingFolderIsReportedNotCreated()
    {
        // The subfolder "fehlt" is never created, so the file cannot be made there.
        const QString sFile = Path(QStringLiteral("fehlt/daten.qbx"));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sFile, true));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        auto app = NewApp();
        bool fCreate = false;
        QVERIFY(!app->Init(fCreate));
        const auto vBoxes = Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(vBoxes.size(), 1);
        QVERIFY2(vBoxes[0].sText.contains(sFile), qPrintable(vBoxes[0].sText));
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), 2);
        // The folder is checked before a password is asked, so the user types none in vain.
        QVERIFY(PasswordCalls().isEmpty());
        QVERIFY(!QFile::exists(sFile));
    }

    void lastPath_data()
    {
        QTest::addColumn<QString>("sStored"); // "" none
        QTest::newRow("missing: the documents folder, never the program's") << "";
        QTest::newRow("stored") << "/srv/notizen";
    }

    void lastPath()
    {
        QFETCH(QString, sStored);
        if (!sStored.isEmpty())
            m_pStore->SetValue(QStringLiteral("LastPath"), sStored);
        // Init is not called here: the initial folder is already set once the object has been
        // made, so the setting must be stored before this point.
        auto app = NewApp();
        QCOMPARE(FileDialogs().InitialFolder(),
                 sStored.isEmpty() ? fwApp()->Library().SpecialFolders().FolderPath(5) : sStored);
        FileDialogs().SetInitialFolder(m_pDir->path());
        // Destroying the object writes the current initial folder back, replacing a stored
        // /srv/notizen.
        app.reset();
        QCOMPARE(m_pStore->Value(QStringLiteral("LastPath")).toString(), m_pDir->path());
    }

    void releaseWritesTheOpenFile()
    {
        const QString sFile = Path(QStringLiteral("neu.qbx"));
        Modal().ScriptForm(QStringLiteral("frmDataFile"), DataFileChosen(sFile, true));
        Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordGiven(QStringLiteral("pw")));
        auto app = NewApp();
        bool fCreate = false;
        QVERIFY(app->Init(fCreate));
        // Opening alone stores nothing; the DataFile value appears with the release.
        QVERIFY(!m_pStore->HasValue(QStringLiteral("DataFile")));
        app.reset();
        QCOMPARE(m_pStore->Value(QStringLiteral("DataFile")).toString(), sFile);
        // The recent files count from 1, and the file just released is the first.
        QCOMPARE(AppEx()->RecentFiles().Item(1).Path(), sFile);
    }
};

QBX_TEST_MAIN(TestAppInit)
#include "tst_appinit.moc"
