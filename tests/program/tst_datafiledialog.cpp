// The no-data-file dialog and the open and new-file dialogs beneath it.
#include "ProgramTestUtil.h"

#include "frmDataFile.h"
#include "mCommon.h"
#include "mGlobal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

using namespace qbxtest;

// Each test queues the user's answers in Modal(), shows a real frmDataFile and presses its
// buttons. It then reads the outcome from three places: the dialogs Modal() recorded, whether the
// form is still visible (a choice is still open) and pubDataFile().
class TestDataFileDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_pStore;
    // A new folder for each test; replacing the pointer in init() deletes the previous folder with
    // its files.
    std::unique_ptr<QTemporaryDir> m_pDir;

    QString Path(const QString& sName) const { return m_pDir->filePath(sName); }

private slots:
    void initTestCase() { m_pStore = std::make_unique<SettingsStore>(); }
    void cleanupTestCase() { m_pStore.reset(); }
    void init()
    {
        Modal().Reset();
        // The store lasts for the whole class, so what one test left in it is cleared before the
        // next. The browse tests depend on which recent files are known.
        m_pStore->Clear();
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_pDir->path()).mkpath(QStringLiteral("prog")));
        SetProgramFolder(Path(QStringLiteral("prog")));
    }

    void looksAsDesigned()
    {
        frmDataFile dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Quillbox! - Datendatei"));
        QCOMPARE(dlg.cmdBrowse->text(), QStringLiteral("&Bestehende Datei öffnen"));
        QCOMPARE(dlg.cmdNew->text(), QStringLiteral("&Neue Datei anlegen"));
        QCOMPARE(dlg.cmdQuit->text(), QStringLiteral("&Programm beenden"));
        QCOMPARE(dlg.cRecent_Browse->text(), QStringLiteral("Andere Datei ..."));
        QVERIFY(!dlg.chkCancel->isChecked());
        // The check box is never shown to the user; it carries the "program ended" answer to the
        // caller.
        QVERIFY(!dlg.chkCancel->isVisible());
        QCOMPARE(dlg.pubDataFile(), QString());
        for (QPushButton* p : {dlg.cmdBrowse, dlg.cmdNew, dlg.cmdQuit}) {
            // mapTo() turns the button's corner into dialog coordinates, so the check also holds
            // for a button nested in another widget. With the width check below, no caption is cut
            // off.
            QVERIFY(dlg.rect().contains(QRect(p->mapTo(&dlg, QPoint(0, 0)), p->size())));
            QVERIFY(p->width() >= p->sizeHint().width());
        }
    }

    void filter()
    {
        QCOMPARE(DataFileFilter(), QStringLiteral("Quillbox! Datendateien (*.qbx)|*.qbx"));
    }

    void browseWithoutRecentFiles_data()
    {
        // An empty name stands for a cancelled file dialog, which the test queues as a null
        // QString.
        QTest::addColumn<QString>("sChosen");
        QTest::newRow("cancelled: the form stays") << "";
        QTest::newRow("chosen") << "x.qbx";
    }

    void browseWithoutRecentFiles()
    {
        QFETCH(QString, sChosen);
        Modal().vFileAnswers.enqueue(sChosen.isEmpty() ? QString() : Path(sChosen));
        frmDataFile dlg;
        dlg.show();
        // The click returns only after the scripted file dialog has been answered, so the results
        // can be checked at once.
        dlg.cmdBrowse->click();
        QVERIFY(!dlg.cRecent->isVisible());
        const QList<ScriptedModal::Call> vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs[0].sText, QStringLiteral("Datendatei öffnen"));
        QCOMPARE(vDialogs[0].lStyle, 6148);
        QCOMPARE(vDialogs[0].vData.value("sFilter").toString(), DataFileFilter());
        // Only a chosen file closes the form; after a cancelled dialog it stays open for another
        // try.
        QCOMPARE(dlg.isVisible(), sChosen.isEmpty());
        QCOMPARE(dlg.pubDataFile(), sChosen.isEmpty() ? QString() : Path(sChosen));
        QVERIFY(!dlg.chkCancel->isChecked());
    }

    void recentFiles_data()
    {
        // The number is also the index into cRecent_List, where the file added last comes first.
        QTest::addColumn<int>("lItem"); // 0 "Andere Datei ...", 1 existing, 2 missing
        // 0 means that no message is expected, so no answer is queued.
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<bool>("fChosen");
        QTest::addColumn<int>("lCountAfter");
        QTest::newRow("existing recent file") << 1 << 0 << true << 2;
        QTest::newRow("missing, No keeps it, the form stays") << 2 << int(tmfw::IdNo) << false << 2;
        // Two files are known at the start; Yes drops "gone.qbx" and leaves 1, while No in the row
        // above leaves 2.
        QTest::newRow("missing, Yes removes it, the form stays")
            << 2 << int(tmfw::IdYes) << false << 1;
        // The count stays 2: a file picked through the file dialog is not added to the list by
        // this form.
        QTest::newRow("Andere Datei ...") << 0 << 0 << true << 2;
    }

    void recentFiles()
    {
        QFETCH(int, lItem);
        QFETCH(int, lAnswer);
        QFETCH(bool, fChosen);
        QFETCH(int, lCountAfter);
        const QString sThere = Path(QStringLiteral("there.qbx"));
        const QString sGone = Path(QStringLiteral("gone.qbx"));
        const QString sOther = Path(QStringLiteral("other.qbx"));
        // Only this file is written; "gone.qbx" stays a mere name, which makes it the missing one.
        QVERIFY(WritePlainDataFile(sThere));
        // Added first, so it ends up second: "there.qbx" becomes item 1 and "gone.qbx" item 2, as
        // the rows expect.
        AppEx()->RecentFiles().Add(sGone);
        AppEx()->RecentFiles().Add(sThere);
        if (lAnswer)
            Modal().vMessageAnswers.enqueue(lAnswer);
        Modal().vFileAnswers.enqueue(sOther);

        frmDataFile dlg;
        dlg.show();
        dlg.cmdBrowse->click();
        QVERIFY(dlg.cRecent->isVisible());
        // With recent files known, the button opens the menu instead of the file dialog.
        QVERIFY(Modal().CallsOf(QStringLiteral("FileDialog")).isEmpty());
        QVERIFY(dlg.cRecent_List[1]->text().contains(sThere));
        QVERIFY(dlg.cRecent_List[2]->text().contains(sGone));
        // The menu is closed by hand and the entry triggered directly, so no mouse position
        // matters.
        dlg.cRecent->hide();

        (lItem == 0 ? dlg.cRecent_Browse : dlg.cRecent_List[lItem])->trigger();
        QCOMPARE(MessagesShown(), lItem == 2 ? QList<int>{146} : QList<int>{});
        QCOMPARE(dlg.isVisible(), !fChosen);
        // Item 0 gives the file picked in the dialog, item 1 the recent file, and item 2 nothing,
        // whatever the answer to message 146.
        QCOMPARE(dlg.pubDataFile(), !fChosen ? QString() : lItem == 0 ? sOther : sThere);
        QCOMPARE(AppEx()->RecentFiles().Count(), lCountAfter);
    }

    void newFile_data()
    {
        QTest::addColumn<bool>("fExisting");
        QTest::newRow("new name") << false;
        QTest::newRow("existing file is not deleted") << true;
    }

    void newFile()
    {
        QFETCH(bool, fExisting);
        const QString sFile = Path(QStringLiteral("neu.qbx"));
        if (fExisting)
            QVERIFY(WritePlainDataFile(sFile));
        const QByteArray before = ReadFile(sFile);
        Modal().vFileAnswers.enqueue(sFile);
        frmDataFile dlg;
        dlg.show();
        dlg.cmdNew->click();
        const QList<ScriptedModal::Call> vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs[0].sText, QStringLiteral("Neue Datendatei"));
        QCOMPARE(vDialogs[0].lStyle, 2054);
        QCOMPARE(vDialogs[0].vData.value("fSave").toBool(), true);
        QCOMPARE(vDialogs[0].vData.value("sFileName").toString(), QStringLiteral("default.qbx"));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.pubDataFile(), sFile);
        // Tells the caller to create the file; the form itself only passes on the name.
        QVERIFY(dlg.pubNewDataFile());
        // Existence and content are the same as before the click: the form neither creates a new
        // file nor touches an existing one.
        QCOMPARE(QFile::exists(sFile), fExisting);
        QCOMPARE(ReadFile(sFile), before);
    }

    void newFileCancelledKeepsTheForm()
    {
        frmDataFile dlg;
        dlg.show();
        // No answer is queued, which counts as a cancelled file dialog.
        dlg.cmdNew->click();
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.pubDataFile().isEmpty());
    }

    void newFileDialogStartFolder_data()
    {
        QTest::addColumn<QString>("sInitial"); // "{prog}" the program folder
        QTest::addColumn<bool>("fSubfolder");  // "Quillbox!" exists in the documents folder
        QTest::addColumn<QString>("sExpected");
        QTest::newRow("program folder: documents") << "{prog}" << false << "{docs}";
        QTest::newRow("program folder with a trailing slash") << "{prog}/" << false << "{docs}";
        // No slash before "Quillbox!", because the documents path already ends in one.
        QTest::newRow("program folder: documents subfolder")
            << "{prog}" << true << "{docs}Quillbox!";
        QTest::newRow("root: documents") << "/" << false << "{docs}";
        // The subfolder exists here too, yet "/srv" stays: only the program folder and the root
        // are replaced.
        QTest::newRow("another folder stays") << "/srv" << true << "/srv";
    }

    void newFileDialogStartFolder()
    {
        QFETCH(QString, sInitial);
        QFETCH(bool, fSubfolder);
        QFETCH(QString, sExpected);
        const QString sDocs = fwApp()->Library().SpecialFolders().FolderPath(5); // ends in "/"
        // Guards the next line, which deletes a folder with all its content: outside the test's
        // home directory the test stops here.
        QVERIFY(sDocs.startsWith(HomeDir()));
        QDir(sDocs + QStringLiteral("Quillbox!")).removeRecursively();
        if (fSubfolder)
            QVERIFY(QDir(sDocs).mkpath(QStringLiteral("Quillbox!")));
        // Takes the string by value, so the fetched columns keep their placeholders.
        auto fill = [&](QString s) {
            return s.replace(QStringLiteral("{prog}"), ProgramFolder())
                .replace(QStringLiteral("{docs}"), sDocs);
        };
        FileDialogs().SetInitialFolder(fill(sInitial));
        // The dialog is cancelled for want of an answer; only the folder it was opened with
        // matters.
        NewDataFileDialog(nullptr);
        const QList<ScriptedModal::Call> vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs[0].vData.value("sFolder").toString(), fill(sExpected));
        // The move stays for later dialogs and "LastPath".
        QCOMPARE(FileDialogs().InitialFolder(), fill(sExpected));
    }

    void closeBoxEndsTheProgram()
    {
        frmDataFile dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.close();
        QVERIFY(!dlg.isVisible());
        QVERIFY(dlg.chkCancel->isChecked());
        QVERIFY(dlg.pubDataFile().isEmpty());
        // The caller can still read and unload it.
        qbx::DataFileForm form;
        // Set to the opposite first, so that the true checked below can only come from ToForm().
        form.chkCancel = false;
        dlg.ToForm(form);
        QVERIFY(form.chkCancel);
    }

    void quitButtonAndEsc_data()
    {
        QTest::addColumn<bool>("fEscape");
        QTest::newRow("Programm beenden") << false;
        QTest::newRow("Esc") << true;
    }

    void quitButtonAndEsc()
    {
        QFETCH(bool, fEscape);
        frmDataFile dlg;
        dlg.show();
        // Both ways out must end alike: the form hidden and the hidden check box set.
        if (fEscape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.cmdQuit->click();
        QVERIFY(!dlg.isVisible());
        QVERIFY(dlg.chkCancel->isChecked());
    }
};

// The moc file included below is needed because this Q_OBJECT class is declared in a source file,
// not in a header.
QBX_TEST_MAIN(TestDataFileDialog)
#include "tst_datafiledialog.moc"
