// The main window and the recovery file: typing lands in it a moment after
// the last key, a run that ends without closing (a crash, SIGKILL) leaves it,
// and the next open of the data file offers it back; "Nein" there, a save, or
// "Nein" at closing removes it.
#include "MainWindowFixture.h"

#include "cuRecoveryFile.h"

#include <QDir>
#include <QtTest>

using namespace uitest;

class TestMainRecovery : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    // The program goes without closing its window, as a kill or a crash ends
    // it, and starts again on the same data file.
    void CrashAndStartAgain(int lAnswer)
    {
        f.pWin.reset();
        SetApp(nullptr);
        Modal().Reset();
        Modal().vMessageAnswers.enqueue(lAnswer);
        SetApp(std::make_unique<pApp>());
        ScriptPassword(Password);
        QVERIFY(App()->OpenDataFile(f.DataPath()));
        f.pWin = std::make_unique<frmMain>();
        QVERIFY(f.ShowActive());
    }

    void TypeAndWaitForRecovery(const QString& sTyped)
    {
        QVERIFY(f.ShowActive());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        f.Type(sTyped);
        QTRY_VERIFY_WITH_TIMEOUT(cuRecoveryFile(f.DataPath()).Exists(), 5000);
    }

private slots:
    void cleanup() { f.Release(); }

    void typingSurvivesACrash_data()
    {
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<QString>("sA");
        QTest::newRow("restored") << int(tmfw::IdYes) << "alpha Markierung";
        QTest::newRow("declined") << int(tmfw::IdNo) << "alpha";
    }
    void typingSurvivesACrash()
    {
        QFETCH(int, lAnswer);
        QFETCH(QString, sA);
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        TypeAndWaitForRecovery(QStringLiteral(" Markierung"));
        const QByteArray onDisk = ReadBytes(f.DataPath());

        CrashAndStartAgain(lAnswer);
        QTRY_COMPARE(Modal().CallsOf(QStringLiteral("MessageBox")).size(), 1);
        QVERIFY(f.Messages().first().contains(f.DataPath()));
        QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), sA);
        // Restored, the data are unsaved until the user saves them; declined,
        // nothing is offered again.
        QCOMPARE(f.W().Changed(), lAnswer == tmfw::IdYes);
        QCOMPARE(cuRecoveryFile(f.DataPath()).Exists(), lAnswer == tmfw::IdYes);
        QCOMPARE(ReadBytes(f.DataPath()), onDisk);
    }

    // With the options on: saved a few seconds after the last key, and when
    // the window locks; nobody is asked.
    void savedAutomatically_data()
    {
        QTest::addColumn<bool>("fOnLock");
        QTest::newRow("after the last change") << false;
        QTest::newRow("at the lock") << true;
    }
    void savedAutomatically()
    {
        QFETCH(bool, fOnLock);
        f.OpenEnciphered({{"A", "alpha"}});
        cuSecuritySettings settings = f.W().SecuritySettings();
        settings.fAutoSave = !fOnLock;
        settings.fSaveOnLock = fOnLock;
        f.W().ApplySecuritySettings(settings);
        QVERIFY(f.ShowActive());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        f.Type(QStringLiteral(" neu"));
        if (fOnLock) {
            QVERIFY(f.W().Lock());
            QCOMPARE(ReadEntries(f.DataPath(), Password), (Entries{{"A", "alpha neu"}}));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(ReadEntries(f.DataPath(), Password),
                                      (Entries{{"A", "alpha neu"}}), 8000);
            QCOMPARE(f.W().windowTitle(), f.Caption(false));
        }
        QVERIFY(!f.W().Changed());
        QVERIFY(Modal().CallsOf(QStringLiteral("MessageBox")).isEmpty());
    }

    void saveOrNoAtClosingRemovesIt_data()
    {
        QTest::addColumn<int>("lAnswer");
        QTest::newRow("saved") << int(tmfw::IdYes);
        QTest::newRow("not saved") << int(tmfw::IdNo);
    }
    void saveOrNoAtClosingRemovesIt()
    {
        QFETCH(int, lAnswer);
        f.OpenEnciphered({{"A", "alpha"}});
        TypeAndWaitForRecovery(QStringLiteral(" neu"));
        Modal().vMessageAnswers.enqueue(lAnswer);
        QVERIFY(f.W().close());
        QVERIFY(!cuRecoveryFile(f.DataPath()).Exists());
    }

    // What the window keeps besides the data file (the lock, the recovery
    // file, the versions it read and wrote) is never in the data file's
    // folder, which a sync tool carries to other machines: there are only the
    // data file and, once saved, its ".bak".
    void nothingButTheDataFileInItsFolder()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        const auto Folder = [&] {
            return QDir(f.dir->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        const QStringList vData{QStringLiteral("notizen.qbx")};
        QCOMPARE(Folder(), vData);
        TypeAndWaitForRecovery(QStringLiteral(" getippt"));
        QCOMPARE(Folder(), vData);
        f.W().mFile_Save->trigger();
        QVERIFY(!cuRecoveryFile(f.DataPath()).Exists());
        const QStringList vSaved{QStringLiteral("notizen.bak"), QStringLiteral("notizen.qbx")};
        QCOMPARE(Folder(), vSaved);
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        f.Type(QStringLiteral(" noch"));
        f.W().mFile_Lock->trigger();
        QVERIFY(cuRecoveryFile(f.DataPath()).Exists());
        QCOMPARE(Folder(), vSaved);
    }
};

QBX_TEST_MAIN(TestMainRecovery)
#include "tst_mainrecovery.moc"
