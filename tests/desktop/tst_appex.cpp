// The settings store: values below the application key, the missing-AppKey
// error, and the lazily fetched window position store and recent-files list.
#include "TestEnv.h"

#include "cuAppEx.h"
#include "cuAppExRegistry.h"
#include "muFwHlp.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QtTest>

using namespace tmfw;

namespace {

// Typed as quint32 like the eHKey parameter of SetLocation. HKEY_CURRENT_USER is 0x80000001, which
// is why the recorded calls below show 80000001.
const quint32 hk = HKEY_CURRENT_USER;
// Compared word for word, umlauts and angle brackets included, so a new wording in the settings
// store has to be made here too.
const QString NoAppKeyText = QStringLiteral(
    "Vor dem Ausführen dieser Methode muss der Wert der Eigenschaft <AppKey> eingestellt werden.");

// Passes everything on to the loaded framework but notes which services are
// fetched; the window position store and the recent-files list are stand-ins
// that note what they are told.
class RecordingFramework final : public IFramework, private ILibrary, private ISettingsServices
{
public:
    // Every setter appends one line of text to vCalls, so a test can compare the whole list at
    // once and thereby also checks the order of the calls and that no further call was made.
    struct FormPositions final : IFormPositions
    {
        QStringList vCalls;
        void SetOptionA(bool f) override { vCalls << QStringLiteral("OptionA=%1").arg(f); }
        void SetOptionB(bool f) override { vCalls << QStringLiteral("OptionB=%1").arg(f); }
        void SetLocation(quint32 eHKey, const QString& sKeyPath, int l) override
        {
            // The root key is written in base 16 without a prefix: HKEY_CURRENT_USER gives
            // "SetLocation(80000001,<path>,0)".
            vCalls
                << QStringLiteral("SetLocation(%1,%2,%3)").arg(eHKey, 0, 16).arg(sKeyPath).arg(l);
        }
        void Attach(QWidget*, const QString&) override { vCalls << QStringLiteral("Attach"); }
    };

    // Only the registry key and the maximum count are noted, since those are what Init is checked
    // for. The other methods do nothing or return a neutral value.
    struct RecentFiles final : IRecentFiles
    {
        struct Item final : IRecentFileItem
        {
            QString Path() const override { return QString(); }
        };
        QStringList vCalls;
        // Item() has to return a reference, so there must be an object that lives as long as the
        // list.
        Item item;
        void SetRegistryKey(const QString& s) override
        {
            vCalls << QStringLiteral("RegistryKey=") + s;
        }
        QString RegistryKey() const override { return QString(); }
        void SetMaxCount(int l) override { vCalls << QStringLiteral("MaxCount=%1").arg(l); }
        int MaxCount() const override { return 0; }
        int Count() const override { return 0; }
        void AttachMenu(const QList<QAction*>&) override {}
        void Refresh() override {}
        void Add(const QString&) override {}
        const IRecentFileItem& Item(int) const override { return item; }
        void Remove(int) override {}
    };

    // The real framework is held by reference and must outlive the recorder. The tests pass
    // *fwApp() before they swap, so that the recorder does not end up wrapping itself.
    explicit RecordingFramework(IFramework& real) : m_real(real) {}

    // One entry per fetch, in order and with repeats, so that count() can show that a service was
    // fetched only once.
    QStringList vFetched;
    FormPositions formPos;
    RecentFiles recent;

    IErrorSettings& ErrorSettings() override { return m_real.ErrorSettings(); }
    IErrorService& Errors() override { return m_real.Errors(); }
    // Library() and Settings() hand out this object instead of the real ones. Otherwise the
    // fetches of the registry and of the two stores would go past the overrides below and leave no
    // note.
    ILibrary& Library() override { return *this; }
    ISettingsServices& Settings() override { return *this; }
    IDialogs& Dialogs() override { return m_real.Dialogs(); }
    ISystemTools& System() override { return m_real.System(); }
    IStartupTools& Startup() override { return m_real.Startup(); }
    std::unique_ptr<IFileOperation> NewFileOperation() override
    {
        return m_real.NewFileOperation();
    }
    std::unique_ptr<IErrorService> NewErrorService() override { return m_real.NewErrorService(); }
    void SetModalHandler(IModalHandler* p) override { m_real.SetModalHandler(p); }

private:
    IStringTools& StringTools() override { return m_real.Library().StringTools(); }
    IFileDialogs& FileDialogs() override { return m_real.Library().FileDialogs(); }
    // Noted and then passed on to the real registry, so code that gets this far works on real
    // settings. Tests that must not touch them check that "Registry" is not in vFetched.
    IRegistry& Registry() override
    {
        vFetched << QStringLiteral("Registry");
        return m_real.Library().Registry();
    }
    ISpecialFolders& SpecialFolders() override { return m_real.Library().SpecialFolders(); }
    // The fetch is noted here, what the store is told afterwards in formPos.vCalls. The two are
    // checked separately.
    IFormPositions& FormPositions() override
    {
        vFetched << QStringLiteral("FormPositions");
        return formPos;
    }
    IPathCompactor& PathCompactor() override { return m_real.Settings().PathCompactor(); }
    IRecentFiles& RecentFiles() override
    {
        vFetched << QStringLiteral("RecentFiles");
        return recent;
    }
    ITrayIcon& TrayIcon() override { return m_real.Settings().TrayIcon(); }

    IFramework& m_real;
};

// Puts a framework in place of the loaded one for one test.
class FrameworkSwap
{
public:
    // The loaded framework is remembered in the initialiser, before the body replaces it. The
    // destructor puts it back even when a failed QVERIFY or QCOMPARE returns early. Declare the
    // swap after the recorder it installs, so that it is undone before the recorder is destroyed.
    // A null pointer is allowed and means no framework.
    explicit FrameworkSwap(IFramework* pFw) : m_pSaved(fwApp()) { fwSetApp(pFw); }
    ~FrameworkSwap() { fwSetApp(m_pSaved); }

private:
    // Not owned; only kept to be put back.
    IFramework* m_pSaved;
};

// Every file below the user's config folder, to show that nothing was written.
QStringList ConfigFiles()
{
    QStringList v;
    // Folders and hidden entries are listed as well, so a newly made empty folder also shows up as
    // a difference.
    QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        v.append(it.next());
    // QDirIterator promises no order; without sorting, two listings of the same tree could compare
    // as different.
    v.sort();
    return v;
}

// Runs fn and returns a copy of the FwError it throws, so that the checks can run outside the try
// block. Exceptions of other types pass through.
template <typename Fn> FwError Raised(Fn fn)
{
    try {
        fn();
    } catch (const FwError& e) {
        return e;
    }
    // Number 0 stands for no error, so a call that wrongly succeeds fails the number comparison,
    // and the description says why.
    return FwError(0, QStringLiteral("nothing raised"));
}

} // namespace

// The tests that reach the real registry each use a key of their own below Software\QbxTest, so
// values left by one cannot change the result of another. The tests about binding and fetching
// swap in a RecordingFramework, or no framework at all, and then look at what was asked for. Keep
// both habits when adding a test.
class TestAppEx : public QObject
{
    Q_OBJECT

private slots:
    void getSettingGivesDefaultsForMissingValues_data()
    {
        QTest::addColumn<QString>("sKey");
        QTest::addColumn<QString>("sValName");
        QTest::addColumn<QVariant>("vDefault");

        QTest::newRow("LastPath") << ""
                                  << "LastPath" << QVariant(QStringLiteral("/opt/quillbox"));
        QTest::newRow("DataFile") << ""
                                  << "DataFile" << QVariant(QString());
        QTest::newRow("MinToTray") << "MainForm"
                                   << "MinToTray" << QVariant(0);
        // The test itself writes Bold into this key, so this row and the next ask for a missing
        // value in an existing key. The test writes nothing into MainForm\FontTextBox or
        // WindowPositions\frmMain.
        QTest::newRow("list font size, key exists") << "MainForm\\FontListBox"
                                                    << "Size" << QVariant(8);
        QTest::newRow("list font name, key exists") << "MainForm\\FontListBox"
                                                    << "Name" << QVariant(QStringLiteral("Tahoma"));
        QTest::newRow("text font size") << "MainForm\\FontTextBox"
                                        << "Size" << QVariant(10);
        QTest::newRow("text font name") << "MainForm\\FontTextBox"
                                        << "Name" << QVariant(QStringLiteral("Courier"));
        QTest::newRow("divider") << "WindowPositions\\frmMain"
                                 << "Split" << QVariant(0);
    }

    void getSettingGivesDefaultsForMissingValues()
    {
        QFETCH(QString, sKey);
        QFETCH(QString, sValName);
        QFETCH(QVariant, vDefault);
        cuAppExRegistry reg;
        reg.SetAppKey(QStringLiteral("Software\\QbxTest\\AppExDefaults\\2.0"));
        // Another value in the same key, so that the key exists.
        QVERIFY(reg.SaveSetting(QStringLiteral("MainForm\\FontListBox"), QStringLiteral("Bold"), hk,
                                1, RegDword));

        const QVariant v = reg.GetSetting(sKey, sValName, hk, vDefault, false);
        // The type is compared separately because QVariant's == also treats numbers of different
        // types as equal, such as 8 and 8.0.
        QCOMPARE(v.typeId(), vDefault.typeId());
        QCOMPARE(v, vDefault);
        // Asking for a value with a default must not store that default.
        QVERIFY(!reg.ValueExists(sKey, sValName, hk));
    }

    void valuesLandBelowTheApplicationKey_data()
    {
        QTest::addColumn<QString>("sKey");
        QTest::addColumn<QString>("sValName");
        QTest::addColumn<QVariant>("vData");
        QTest::addColumn<int>("eValType");
        QTest::addColumn<QString>("sFullPath");

        // Ends in a backslash, so each row only adds sub-key and value name. In the rows, type 1
        // goes with text and type 4 with whole numbers.
        const QString sApp = QStringLiteral("Software\\QbxTest\\AppEx\\2.0\\");
        QTest::newRow("application key itself")
            << ""
            << "LastPath" << QVariant(QStringLiteral("/home/anna/Daten")) << 1
            << sApp + QStringLiteral("LastPath");
        QTest::newRow("sub-key") << "MainForm"
                                 << "MinToTray" << QVariant(1) << 4
                                 << sApp + QStringLiteral("MainForm\\MinToTray");
        // The store must not double the separator: "MainForm\" and "Tray2" give
        // ...\2.0\MainForm\Tray2, just as "MainForm" would.
        QTest::newRow("sub-key with trailing backslash")
            << "MainForm\\"
            << "Tray2" << QVariant(0) << 4 << sApp + QStringLiteral("MainForm\\Tray2");
        QTest::newRow("two-level sub-key")
            << "MainForm\\FontListBox"
            << "Size" << QVariant(8) << 4 << sApp + QStringLiteral("MainForm\\FontListBox\\Size");
        QTest::newRow("text in two-level sub-key")
            << "MainForm\\FontTextBox"
            << "Name" << QVariant(QStringLiteral("Courier New")) << 1
            << sApp + QStringLiteral("MainForm\\FontTextBox\\Name");
        // "10" has to come back as a string; the type comparison in the test would catch a
        // conversion to a number.
        QTest::newRow("text that looks like a number")
            << "MainForm\\FontTextBox"
            << "Label" << QVariant(QStringLiteral("10")) << 1
            << sApp + QStringLiteral("MainForm\\FontTextBox\\Label");
        QTest::newRow("window position sub-key")
            << "WindowPositions\\frmMain"
            << "Split" << QVariant(2400) << 4
            << sApp + QStringLiteral("WindowPositions\\frmMain\\Split");
    }

    void valuesLandBelowTheApplicationKey()
    {
        QFETCH(QString, sKey);
        QFETCH(QString, sValName);
        QFETCH(QVariant, vData);
        QFETCH(int, eValType);
        QFETCH(QString, sFullPath);
        cuAppEx appEx;
        // With both sub-keys empty, Init sets the application key and leaves the window position
        // store and the recent-files list alone.
        appEx.Init(QStringLiteral("Software\\QbxTest\\AppEx\\2.0"), QString(), QString());
        cuAppExRegistry& reg = appEx.Registry();

        QVERIFY(reg.SaveSetting(sKey, sValName, hk, vData, eValType, false));
        // Read through the framework with the full path, not through the store. If the store built
        // a wrong path for both writing and reading, its own round trip would still succeed.
        const QVariant vRaw = fwApp()->Library().Registry().ReadValue(sFullPath, hk, QVariant());
        QCOMPARE(vRaw.typeId(), vData.typeId());
        QCOMPARE(vRaw, vData);
        // The default is an invalid QVariant, so a match can only come from the stored value.
        QCOMPARE(reg.GetSetting(sKey, sValName, hk, QVariant(), false), vData);
        QVERIFY(reg.ValueExists(sKey, sValName, hk));
        QVERIFY(reg.KeyExists(sKey, hk));
    }

    void keysAreCreatedAndDeletedBelowTheApplicationKey()
    {
        cuAppExRegistry reg;
        reg.SetAppKey(QStringLiteral("Software\\QbxTest\\AppExKeys\\2.0"));
        QVERIFY(!reg.KeyExists(QStringLiteral("Extra\\Leer"), hk));
        QVERIFY(reg.KeyCreate(hk, QStringLiteral("Extra\\Leer")));
        QVERIFY(reg.KeyExists(QStringLiteral("Extra\\Leer"), hk));
        // The framework's KeyExists takes the root key first, the store's takes it last. The full
        // path shows that the key was made below the application key.
        QVERIFY(fwApp()->Library().Registry().KeyExists(
            hk, QStringLiteral("Software\\QbxTest\\AppExKeys\\2.0\\Extra\\Leer")));
        // Deleting Extra takes its sub-key Leer along. Deleting it once more returns false and
        // raises nothing.
        QVERIFY(reg.KeyDelete(hk, QStringLiteral("Extra")));
        QVERIFY(!reg.KeyExists(QStringLiteral("Extra\\Leer"), hk));
        QVERIFY(!reg.KeyExists(QStringLiteral("Extra"), hk));
        QVERIFY(!reg.KeyDelete(hk, QStringLiteral("Extra")));
    }

    void missingAppKeyFailsAndTouchesNothing_data()
    {
        QTest::addColumn<QString>("sProcedure");
        // Each name serves three times: as row name, as choice of the call in the test, and as the
        // end of the expected error source.
        for (const char* sz :
             {"GetSetting", "SaveSetting", "KeyExists", "ValueExists", "KeyCreate", "KeyDelete"})
            QTest::newRow(sz) << QString::fromLatin1(sz);
    }

    void missingAppKeyFailsAndTouchesNothing()
    {
        QFETCH(QString, sProcedure);
        RecordingFramework rec(*fwApp());
        const QStringList vFilesBefore = ConfigFiles();
        // Declared outside the block so that the checks run after the store is gone and the loaded
        // framework is back.
        FwError e;
        {
            FrameworkSwap swap(&rec);
            // Init is not called and no key is set, so the application key is still missing when
            // the procedure runs.
            cuAppEx appEx;
            cuAppExRegistry& reg = appEx.Registry();
            const QString sKey = QStringLiteral("MainForm");
            const QString sVal = QStringLiteral("MinToTray");
            e = Raised([&] {
                if (sProcedure == QLatin1String("GetSetting"))
                    reg.GetSetting(sKey, sVal, hk, 0, false);
                else if (sProcedure == QLatin1String("SaveSetting"))
                    reg.SaveSetting(sKey, sVal, hk, 1, RegDword, false);
                else if (sProcedure == QLatin1String("KeyExists"))
                    reg.KeyExists(sKey, hk);
                else if (sProcedure == QLatin1String("ValueExists"))
                    reg.ValueExists(sKey, sVal, hk);
                else if (sProcedure == QLatin1String("KeyCreate"))
                    reg.KeyCreate(hk, sKey);
                else
                    reg.KeyDelete(hk, sKey);
            });
        }
        QCOMPARE(e.Number(), int(ErrNoAppKey));
        // The constant alone would follow a change of its value; the literal pins it. It is
        // 0x80040001 read as a signed 32-bit number.
        QCOMPARE(e.Number(), -2147221503);
        QCOMPARE(e.Description(), NoAppKeyText);
        // For KeyCreate this gives "cuAppExRegistry: cuAppExRegistry.KeyCreate".
        QCOMPARE(e.Source(), QStringLiteral("cuAppExRegistry: cuAppExRegistry.") + sProcedure);
        // The key has to be checked before the registry is even fetched. On failure the message
        // lists what was fetched.
        QVERIFY2(!rec.vFetched.contains(QStringLiteral("Registry")),
                 qPrintable(rec.vFetched.join(QLatin1Char(','))));
        QCOMPARE(ConfigFiles(), vFilesBefore);
    }

    void initBindsTheStoresToTheirSubKeys_data()
    {
        QTest::addColumn<QString>("sFormPosSubKey");
        QTest::addColumn<QString>("sRecentSubKey");
        QTest::newRow("both") << "WindowPositions"
                              << "RecentFiles";
        QTest::newRow("no window positions") << ""
                                             << "RecentFiles";
        QTest::newRow("no recent files") << "WindowPositions"
                                         << "";
        QTest::newRow("neither") << ""
                                 << "";
    }

    // An empty sub-key means that the store is not fetched at all, not merely left unbound. The
    // four rows show that the two stores are decided independently.
    void initBindsTheStoresToTheirSubKeys()
    {
        QFETCH(QString, sFormPosSubKey);
        QFETCH(QString, sRecentSubKey);
        const QString sAppKey = QStringLiteral("Software\\Tessmark\\Quillbox\\2.0");
        RecordingFramework rec(*fwApp());
        {
            FrameworkSwap swap(&rec);
            cuAppEx appEx;
            appEx.Init(sAppKey, sFormPosSubKey, sRecentSubKey);
            QCOMPARE(appEx.Registry().AppKey(), sAppKey);
        }
        QCOMPARE(rec.vFetched.contains(QStringLiteral("FormPositions")), !sFormPosSubKey.isEmpty());
        QCOMPARE(rec.vFetched.contains(QStringLiteral("RecentFiles")), !sRecentSubKey.isEmpty());
        // Init only hands paths to the stores; it reads and writes no setting itself.
        QVERIFY(!rec.vFetched.contains(QStringLiteral("Registry")));
        // The application key comes without a trailing backslash, so the separator must be added:
        // SetLocation(80000001,Software\Tessmark\Quillbox\2.0\WindowPositions,0). The list
        // comparison also requires both options to be set before the location.
        if (!sFormPosSubKey.isEmpty())
            QCOMPARE(rec.formPos.vCalls,
                     QStringList({QStringLiteral("OptionA=1"), QStringLiteral("OptionB=1"),
                                  QStringLiteral("SetLocation(80000001,") + sAppKey +
                                      QStringLiteral("\\WindowPositions,0)")}));
        else
            QVERIFY(rec.formPos.vCalls.isEmpty());
        // The key must be set before the maximum count, as the lists are compared in order.
        if (!sRecentSubKey.isEmpty())
            QCOMPARE(rec.recent.vCalls, QStringList({QStringLiteral("RegistryKey=") + sAppKey +
                                                         QStringLiteral("\\RecentFiles"),
                                                     QStringLiteral("MaxCount=12")}));
        else
            QVERIFY(rec.recent.vCalls.isEmpty());
    }

    void membersAreMadeOnceAndKept()
    {
        RecordingFramework rec(*fwApp());
        FrameworkSwap swap(&rec);
        cuAppEx appEx;
        // Taken before Init: a reference handed out early must still be the same object
        // afterwards, now with the application key set.
        cuAppExRegistry* pReg = &appEx.Registry();
        QCOMPARE(&appEx.Registry(), pReg);
        appEx.Init(QStringLiteral("Software\\QbxTest\\Lazy\\2.0"), QStringLiteral("Pos"),
                   QStringLiteral("Recent"));
        QCOMPARE(&appEx.Registry(), pReg);
        QCOMPARE(appEx.Registry().AppKey(), QStringLiteral("Software\\QbxTest\\Lazy\\2.0"));

        // The cast gives both sides of QCOMPARE the same pointer type.
        QCOMPARE(&appEx.FormPos(), static_cast<IFormPositions*>(&rec.formPos));
        QCOMPARE(&appEx.RecentFiles(), static_cast<IRecentFiles*>(&rec.recent));
        appEx.FormPos();
        appEx.RecentFiles();
        // Init and the two later calls of each getter together may cause only one fetch.
        QCOMPARE(rec.vFetched.count(QStringLiteral("FormPositions")), 1);
        QCOMPARE(rec.vFetched.count(QStringLiteral("RecentFiles")), 1);
    }

    void failuresNameTheirProcedure_data()
    {
        QTest::addColumn<QString>("sCall");
        QTest::addColumn<QString>("sSourceEnd");
        QTest::newRow("FormPos") << "FormPos"
                                 << "cuAppEx.FormPos (Get)";
        QTest::newRow("RecentFiles") << "RecentFiles"
                                     << "cuAppEx.RecentFiles (Get)";
        // Init fails while fetching the window position store and adds its own name behind the one
        // already in the source, so the innermost procedure comes first. The recent-files list is
        // not reached.
        QTest::newRow("Init") << "Init"
                              << "cuAppEx.FormPos (Get): cuAppEx.Init";
    }

    // Without a framework the stores cannot be fetched; the failure names
    // the procedure that was running.
    void failuresNameTheirProcedure()
    {
        QFETCH(QString, sCall);
        QFETCH(QString, sSourceEnd);
        FrameworkSwap swap(nullptr);
        cuAppEx appEx;
        const FwError e = Raised([&] {
            if (sCall == QLatin1String("FormPos"))
                appEx.FormPos();
            else if (sCall == QLatin1String("RecentFiles"))
                appEx.RecentFiles();
            else
                appEx.Init(QStringLiteral("Software\\QbxTest\\NoFw\\2.0"),
                           QStringLiteral("WindowPositions"), QStringLiteral("RecentFiles"));
        });
        QCOMPARE(e.Number(), int(ErrCannotCreateObject));
        // Only the end is compared, so what precedes the procedure names in the source is left
        // open.
        QVERIFY2(e.Source().endsWith(sSourceEnd), qPrintable(e.Source()));
    }

    void programWideStoreIsReleasedOnRequest()
    {
        // Relies on no earlier test leaving a program-wide store behind, which is why this one
        // releases its own at the end.
        QVERIFY(!AppEx());
        // Ownership passes to the program-wide holder; SetAppEx(nullptr) below gives it up again.
        SetAppEx(std::make_unique<cuAppEx>());
        QVERIFY(AppEx());
        AppEx()->Registry().SetAppKey(QStringLiteral("Software\\QbxTest\\Global\\2.0"));
        // Shows that AppEx() returns the same store on each call, as the key was set through an
        // earlier one.
        QCOMPARE(AppEx()->Registry().AppKey(), QStringLiteral("Software\\QbxTest\\Global\\2.0"));
        SetAppEx(nullptr);
        QVERIFY(!AppEx());
    }
};

QBX_TEST_MAIN(TestAppEx)
#include "tst_appex.moc"
