// SIGTERM and SIGHUP sent to the process while the main window holds unsaved
// changes: the window ends as at the end of the session, with nobody asked.
// The changes are saved (the previous file kept as ".bak"), the settings are
// written, and a modal window that was open is cancelled first.
#include "MainWindowFixture.h"

#include "cuEndSignals.h"
#include "mGlobal.h"

#include "mMerge.h"
#include "pDataFileParser.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QtTest>

#include <cstdio>

#include <csignal>
#include <unistd.h>

using namespace uitest;

class TestEndSignal : public QObject
{
    Q_OBJECT

    cuWindowFixture f;
    std::unique_ptr<cuEndSignals> m_pSignals;

    static QString Backup(const QString& sPath)
    {
        // Only the last suffix is replaced: notizen.qbx gives notizen.bak in the same folder.
        return QFileInfo(sPath).path() + QLatin1Char('/') + QFileInfo(sPath).completeBaseName() +
               QStringLiteral(".bak");
    }
    static QVariant Setting(const QString& sKey, const QString& sName)
    {
        return AppEx()->Registry().GetSetting(sKey, sName, tmfw::HKEY_CURRENT_USER,
                                              QStringLiteral("<none>"));
    }

    // Another machine's version put in place of the data file by a rename,
    // as a sync tool does: its note B changed.
    void ReplaceOnDisk(const QString& sB, const QString& sNewPassword = QString())
    {
        const QString sThere = f.Path(QStringLiteral("dort.qbx"));
        QFile::remove(sThere);
        QVERIFY(QFile::copy(f.DataPath(), sThere));
        {
            pDataFileParser other;
            ScriptPassword(Password);
            bool fNew = false;
            QVERIFY(other.OpenFile(sThere, fNew));
            other.DataFile()->Sections().Item(QStringLiteral("B")).SetValue(sB);
            if (!sNewPassword.isEmpty())
                other.SetPW(sNewPassword);
            other.SaveFile(false);
        }
        Modal().Reset();
        QCOMPARE(std::rename(QFile::encodeName(sThere).constData(),
                             QFile::encodeName(f.DataPath()).constData()),
                 0);
    }

private slots:
    void initTestCase()
    {
        m_pSignals = std::make_unique<cuEndSignals>();
        QVERIFY(m_pSignals->Install());
        connect(m_pSignals.get(), &cuEndSignals::EndRequested, this, [] { EndOnRequest(); });
        SetEndUnasked([this] {
            // Between tests the fixture holds no window, so the pointer is tested before use;
            // false reports that nothing was ended here.
            if (!f.pWin || !f.pWin->isVisible())
                return false;
            f.pWin->EndUnasked();
            return true;
        });
    }
    void cleanupTestCase()
    {
        // The callback captures this object, so it is taken back before the object goes away.
        SetEndUnasked({});
        m_pSignals.reset();
    }
    void init()
    {
        StartSettings();
        // Removes positions stored by an earlier row; otherwise the Split check could pass on an
        // old value.
        AppEx()->Registry().KeyDelete(tmfw::HKEY_CURRENT_USER, QStringLiteral("WindowPositions"));
    }
    void cleanup() { f.Release(); }

    void unsavedChangesAreSaved_data()
    {
        QTest::addColumn<int>("lSignal");
        QTest::addColumn<QString>("sTyped");
        QTest::addColumn<bool>("fModalOpen");
        QTest::addColumn<bool>("fLocked");
        QTest::addColumn<QString>("sSaved");
        QTest::newRow("SIGTERM") << int(SIGTERM) << " neu" << false << false << "alpha neu";
        QTest::newRow("SIGHUP") << int(SIGHUP) << " neu" << false << false << "alpha neu";
        // Square brackets mark an entry line in the plain-text form, so typed " [x]" is expected
        // back as " {x}".
        QTest::newRow("square brackets become braces, unasked")
            << int(SIGTERM) << " [x]" << false << false << "alpha {x}";
        QTest::newRow("a modal window is open")
            << int(SIGTERM) << " neu" << true << false << "alpha neu";
        // Locked, the notes exist only sealed: they are saved without the password.
        QTest::newRow("locked") << int(SIGTERM) << " neu" << false << true << "alpha neu";
    }
    void unsavedChangesAreSaved()
    {
        QFETCH(int, lSignal);
        QFETCH(QString, sTyped);
        QFETCH(bool, fModalOpen);
        QFETCH(bool, fLocked);
        QFETCH(QString, sSaved);
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.ShowActive());
        // Taken before typing, because the backup must later match these bytes exactly.
        const QByteArray before = ReadBytes(f.DataPath());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        f.Type(sTyped);
        QVERIFY(f.W().TextChanged());
        if (fLocked)
            QVERIFY(f.W().Lock());
        // The dialog deletes itself on close, which sets this pointer to null; the later check
        // therefore accepts null or hidden.
        QPointer<QDialog> pModal;
        if (fModalOpen) {
            pModal = new QDialog(&f.W());
            pModal->setAttribute(Qt::WA_DeleteOnClose);
            pModal->setWindowModality(Qt::ApplicationModal);
            pModal->show();
            QTRY_VERIFY(QApplication::activeModalWidget() == pModal);
        }
        Modal().Reset();

        // A result of 0 only means the signal was sent. The window closes once the event loop
        // runs, which the waiting check below allows.
        QCOMPARE(::kill(::getpid(), lSignal), 0);
        QTRY_VERIFY(!f.W().isVisible());

        QVERIFY(!pModal || !pModal->isVisible());
        QVERIFY(Modal().vCalls.isEmpty()); // nobody was asked anything
        QVERIFY(!f.W().Changed());
        QCOMPARE(ReadBytes(Backup(f.DataPath())), before);
        // Reading back answers a password form through the same handler, so the check for no calls
        // has to come first.
        QCOMPARE(ReadEntries(f.DataPath(), Password), (Entries{{"A", sSaved}, {"B", "beta"}}));
        QVERIFY(
            Setting(QStringLiteral("WindowPositions\\frmMain"), QStringLiteral("Split")).toInt() >
            0);
    }

    // The data file was replaced on disk (a sync tool) before the end: the
    // typing is never dropped. Open, it is merged with the other version and
    // saved; locked (sealed data cannot be merged), it goes into a conflict
    // copy beside the file, which the next open offers, and their file stays.
    void replacedFileKeepsTheTyping_data()
    {
        QTest::addColumn<bool>("fLocked");
        QTest::newRow("open") << false;
        QTest::newRow("locked") << true;
    }
    void replacedFileKeepsTheTyping()
    {
        QFETCH(bool, fLocked);
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.ShowActive());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        f.Type(QStringLiteral(" neu"));
        if (fLocked)
            QVERIFY(f.W().Lock());
        ReplaceOnDisk(QStringLiteral("beta dort"));
        const QByteArray theirs = ReadBytes(f.DataPath());

        QElapsedTimer t;
        t.start();
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_VERIFY(!f.W().isVisible());
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(Modal().vCalls.isEmpty());

        const QStringList vCopies = qbx::ConflictCopiesOf(f.DataPath());
        if (!fLocked) {
            QVERIFY(vCopies.isEmpty());
            QCOMPARE(ReadEntries(f.DataPath(), Password),
                     (Entries{{"A", "alpha neu"}, {"B", "beta dort"}}));
            QCOMPARE(ReadBytes(Backup(f.DataPath())), theirs);
            return;
        }
        QCOMPARE(ReadBytes(f.DataPath()), theirs);
        QCOMPARE(vCopies.size(), 1);
        // A data file of its own, under the same password.
        QCOMPARE(ReadEntries(vCopies.first(), Password),
                 (Entries{{"A", "alpha neu"}, {"B", "beta"}}));
        QCOMPARE(QFileInfo(vCopies.first()).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // The end comes while the closing question ("Daten wurden geändert ...")
    // is open: the question counts as cancelled, never as "Nein", and the
    // typing is saved.
    void endDuringTheClosingQuestion()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        QVERIFY(f.ShowActive());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        f.Type(QStringLiteral(" neu"));
        // The real question, as the user sees it; the signal comes while it
        // waits for an answer.
        fwSetModalHandler(nullptr);
        bool fAsked = false;
        QTimer::singleShot(300, &f.W(), [&fAsked] {
            fAsked = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
            ::kill(::getpid(), SIGTERM);
        });
        QTimer::singleShot(0, &f.W(), [this] { f.W().close(); });
        QTRY_VERIFY(!f.W().isVisible());
        fwSetModalHandler(&Modal());
        QVERIFY(fAsked);
        QCOMPARE(ReadEntries(f.DataPath(), Password), (Entries{{"A", "alpha neu"}}));
    }

    // The end comes while the save asks for the other version's password (it
    // was changed on the other machine): the question is cancelled, and the
    // typing goes into a conflict copy, since nobody can give that password.
    void endDuringTheOtherVersionsPassword()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.ShowActive());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        f.Type(QStringLiteral(" neu"));
        ReplaceOnDisk(QStringLiteral("beta dort"), QStringLiteral("anders"));
        const QByteArray theirs = ReadBytes(f.DataPath());
        Modal().vMessageAnswers.enqueue(tmfw::IdYes); // save at closing
        Modal().ScriptForm(QStringLiteral("dlgReplacedFile"), [](QVariantMap& v) {
            v[QStringLiteral("eAnswer")] = QStringLiteral("merge");
            return 1;
        });
        // The signal arrives while the dialog is open; the end cancels it.
        Modal().ScriptForm(QStringLiteral("frmPassword"), [](QVariantMap& v) {
            ::kill(::getpid(), SIGTERM);
            v[QStringLiteral("chkCancel")] = true;
            return 2;
        });
        QVERIFY(!f.W().close());
        QTRY_VERIFY(!f.W().isVisible());
        QCOMPARE(ReadBytes(f.DataPath()), theirs);
        const QStringList vCopies = qbx::ConflictCopiesOf(f.DataPath());
        QCOMPARE(vCopies.size(), 1);
        QCOMPARE(ReadEntries(vCopies.first(), Password),
                 (Entries{{"A", "alpha neu"}, {"B", "beta"}}));
    }

    // With nothing changed the file is not written again: no ".bak" appears.
    void nothingChangedWritesNoFile()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        QVERIFY(f.ShowActive());
        const QByteArray before = ReadBytes(f.DataPath());
        Modal().Reset();
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_VERIFY(!f.W().isVisible());
        QVERIFY(Modal().vCalls.isEmpty());
        QCOMPARE(ReadBytes(f.DataPath()), before);
        // The set-up itself saves over the file with SaveDataFile(false), so this also relies on
        // that call leaving no backup.
        QVERIFY(!QFileInfo::exists(Backup(f.DataPath())));
    }
};

QBX_TEST_MAIN(TestEndSignal)
#include "tst_endsignal.moc"
