// The file commands of the main window: save with ".bak", save under a new
// name without one, plain-text mode, open (also the file already open and
// recent files), new data file, import and export, the password change and
// closing with the save prompt.
#include "MainWindowFixture.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <sys/syscall.h>
#include <unistd.h>

using namespace uitest;

namespace {

// What another program does just before the save's next exchange of names.
std::function<void()> g_fnBeforeExchange;

} // namespace

// The file layer's renameat2 (the framework library's calls land here): a
// sync tool's rename can be put exactly between the save's last look at the
// data file and the exchange that puts the new file in its place.
extern "C" int renameat2(int nOldDir, const char* szOld, int nNewDir, const char* szNew,
                         unsigned int nFlags)
{
    if ((nFlags & RENAME_EXCHANGE) != 0)
        if (const auto fn = std::exchange(g_fnBeforeExchange, {}))
            fn();
    return int(::syscall(SYS_renameat2, nOldDir, szOld, nNewDir, szNew, nFlags));
}

class TestMainFile : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    // Replaces the last suffix instead of adding one, so notizen.qbx gives notizen.bak in the same
    // folder. completeBaseName() drops only the part after the last dot: a.b.qbx would give
    // a.b.bak.
    static QString Backup(const QString& sPath)
    {
        return QFileInfo(sPath).path() + QLatin1Char('/') + QFileInfo(sPath).completeBaseName() +
               QStringLiteral(".bak");
    }
    // Lists the style of each recorded message box in call order, as decimal text, so that several
    // boxes can be compared in one QCOMPARE, for example "35", "64" for a question followed by a
    // notice.
    static QStringList Styles()
    {
        QStringList v;
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
            v << QString::number(c.lStyle);
        return v;
    }
    static tmfw::IRecentFiles& Recent() { return AppEx()->RecentFiles(); }
    // The list counts from 1, so item 1 is removed until none is left; the loop relies on Remove
    // lowering the count. Tests that look at Item(1) or at the count call this first, so that
    // paths already in the list cannot disturb them.
    static void ClearRecent()
    {
        while (Recent().Count() > 0)
            Recent().Remove(1);
    }
    // True if a box with exactly the style MbIconStop is among the calls recorded since the last
    // vCalls.clear(). The comparison is for equality and not a bit test, so a stop icon combined
    // with other button flags would not count.
    static bool ErrorShown()
    {
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
            if (c.lStyle == tmfw::MbIconStop)
                return true;
        return false;
    }

private slots:
    // Qt Test calls this slot after each test function and each data row, also when a check has
    // failed and returned early, so the fixture is released either way.
    void cleanup() { f.Release(); }

    // A data file that may be read but not saved where it is says so in the
    // line under the list as soon as the window shows it, with what to do,
    // not first when a save is refused.
    void readOnlyFileIsSaidAtOnce_data()
    {
        QTest::addColumn<bool>("fReadOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only") << true;
    }
    void readOnlyFileIsSaidAtOnce()
    {
        QFETCH(bool, fReadOnly);
        f.OpenPlain({{"A", "alpha"}});
        QVERIFY(f.ShowActive());
        const QString sAdvice =
            QStringLiteral("Speichern Sie die Daten mit „Speichern unter“ an einem anderen Ort.");
        const QString sOther = f.Path(QStringLiteral("zweite.qbx"));
        QVERIFY(WriteBytes(sOther, PlainForm({{"B", "beta"}})));
        if (fReadOnly)
            QVERIFY(QFile::setPermissions(sOther, QFile::ReadOwner));
        // Chosen in the dialog of "Öffnen", with the window up.
        Modal().vFileAnswers.enqueue(sOther);
        f.W().mFile_Open->trigger();
        QCOMPARE(f.W().windowTitle(), qbx::AppTitle + QStringLiteral(" - ") + sOther);
        QCOMPARE(f.W().lblSync->isVisible(), fReadOnly);
        if (fReadOnly) {
            QVERIFY2(f.W().lblSync->text().contains(sOther), qPrintable(f.W().lblSync->text()));
            QVERIFY2(f.W().lblSync->text().endsWith(sAdvice), qPrintable(f.W().lblSync->text()));
        }
        QVERIFY(QFile::setPermissions(sOther, QFile::ReadOwner | QFile::WriteOwner));
    }

    // A sync tool renames its version over the data file while the window
    // saves: the save still lands, the other version is kept as a conflict
    // copy beside the file (the owner's alone), and the user is told where.
    void versionRenamedOverDuringSaveIsKept()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        const QByteArray before = ReadBytes(f.DataPath());
        const QByteArray theirs = "die Fassung des anderen Rechners";
        f.Type(QStringLiteral("!"));
        Modal().vCalls.clear();
        g_fnBeforeExchange = [&] {
            const QString sIncoming = f.Path(QStringLiteral(".syncthing.tmp"));
            QVERIFY(WriteBytes(sIncoming, theirs));
            QCOMPARE(::rename(QFile::encodeName(sIncoming).constData(),
                              QFile::encodeName(f.DataPath()).constData()),
                     0);
        };
        f.W().mFile_Save->trigger();
        QVERIFY(!g_fnBeforeExchange);
        QCOMPARE(ReadEntries(f.DataPath(), Password), (Entries{{"A", "alpha!"}, {"B", "beta"}}));
        QCOMPARE(ReadBytes(Backup(f.DataPath())), before);
        const QFileInfo data(f.DataPath());
        const QStringList vCopies = data.dir().entryList(
            {data.completeBaseName() + QStringLiteral(" (Konflikt *).qbx")}, QDir::Files);
        QCOMPARE(vCopies.size(), 1);
        const QString sCopy = data.dir().filePath(vCopies.constFirst());
        QCOMPARE(ReadBytes(sCopy), theirs);
        QCOMPARE(QFile::permissions(sCopy),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QStringList vShown = f.Messages();
        QCOMPARE(vShown.size(), 1);
        QVERIFY2(vShown.constFirst().contains(sCopy) &&
                     vShown.constFirst().contains(QStringLiteral("aufbewahrt")),
                 qPrintable(vShown.constFirst()));
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
        QVERIFY(QFile::remove(sCopy));
    }

    // "&Speichern" keeps the previous file as ".bak"; afterwards nothing is
    // left to save.
    void saveWritesBackup()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        // Taken before typing and saving: the backup has to match these bytes exactly, not merely
        // hold the same entries.
        const QByteArray before = ReadBytes(f.DataPath());
        f.Type(QStringLiteral("!"));
        QVERIFY(f.W().mFile_Save->isEnabled());
        f.W().mFile_Save->trigger();
        QVERIFY(f.Messages().isEmpty());
        QCOMPARE(ReadBytes(Backup(f.DataPath())), before);
        QCOMPARE(ReadEntries(f.DataPath(), Password), (Entries{{"A", "alpha!"}, {"B", "beta"}}));
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
        QVERIFY(!f.W().mFile_Save->isEnabled());
        QVERIFY(!f.W().Changed());
    }

    // Opened while another program holds the data file's lock: the window
    // says so, a save meanwhile writes nothing, and once the other program
    // lets go the window takes the lock by itself and saves.
    void lockHeldByAnotherProgram()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        const QString sOther = f.Path(QStringLiteral("zweite.qbx"));
        QVERIFY(QFile::copy(f.DataPath(), sOther));
        std::unique_ptr<tmfw::IFileLock> pOther =
            fwApp()->Library().StringTools().TryLockFile(sOther);
        QVERIFY(pOther);

        Modal().vCalls.clear();
        ScriptPassword(Password);
        f.W().OpenDataFile(sOther);
        QCOMPARE(App()->DataFilename(), sOther);
        QVERIFY(App()->WaitsForLock());
        QCOMPARE(f.Messages(),
                 QStringList{QStringLiteral(
                                 "Die Datei '%1' wird gerade von einem anderen Programm geändert. "
                                 "Sie ist geöffnet, kann aber erst gespeichert werden, wenn das "
                                 "andere Programm sie freigibt; Quillbox übernimmt sie dann von "
                                 "selbst.")
                                 .arg(sOther)});

        const QByteArray before = ReadBytes(sOther);
        f.Type(QStringLiteral("!"));
        f.W().mFile_Save->trigger();
        QCOMPARE(ReadBytes(sOther), before);
        QVERIFY(f.W().Changed());

        pOther.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!App()->WaitsForLock(), 5000);
        Modal().vCalls.clear();
        f.W().mFile_Save->trigger();
        QVERIFY(f.Messages().isEmpty());
        QCOMPARE(ReadEntries(sOther, Password), (Entries{{"A", "alpha!"}}));
        QVERIFY(!f.W().Changed());
    }

    // Another program replaced the data file since it was opened (a sync
    // tool, another machine): saving asks first, offering to merge (the
    // default), to overwrite, or to cancel. Cancel keeps both that file and
    // the changes in the window; merge keeps both sides' entries and saves.
    void replacedDataFile_data()
    {
        // Two file forms times three answers give six rows, named for example "plain text, merge".
        // The answer text is handed to the dialog as it stands and also selects the expected
        // result.
        QTest::addColumn<bool>("fPlainText");
        QTest::addColumn<QString>("sAnswer");
        for (const bool fPlain : {false, true})
            for (const char* szAnswer : {"cancel", "overwrite", "merge"})
                QTest::addRow("%s, %s", fPlain ? "plain text" : "enciphered", szAnswer)
                    << fPlain << QString::fromLatin1(szAnswer);
    }
    void replacedDataFile()
    {
        QFETCH(bool, fPlainText);
        QFETCH(QString, sAnswer);
        if (fPlainText)
            f.OpenPlain({{"A", "alpha"}});
        else
            f.OpenEnciphered({{"A", "alpha"}});
        // The incoming file is plain text in the enciphered rows too, so those rows also cover a
        // file whose form differs from that of the open one.
        const QByteArray foreign = "[Fremd]\r\nvon woanders";
        const QString sOther = f.Path(QStringLiteral("anderswo.qbx"));
        QVERIFY(WriteBytes(sOther, foreign));
        // The old file has to go first because QFile::rename refuses to replace an existing one.
        // Removing and renaming puts a different file at the path, rather than new bytes into the
        // file that was opened.
        QVERIFY(QFile::remove(f.DataPath()));
        QVERIFY(QFile::rename(sOther, f.DataPath()));
        f.Type(QStringLiteral("!"));
        QString sQuestion;
        // The script runs inside the trigger() below, while sQuestion and sAnswer still exist, so
        // capturing them by reference is sound. It stores the question for the later check and
        // writes the answer into the form's values.
        Modal().ScriptForm(QStringLiteral("dlgReplacedFile"), [&](QVariantMap& v) {
            sQuestion = v.value(QStringLiteral("sText")).toString();
            v[QStringLiteral("eAnswer")] = sAnswer;
            return 1;
        });
        f.W().mFile_Save->trigger();

        QCOMPARE(Modal().CallsOf(QStringLiteral("dlgReplacedFile")).size(), 1);
        QVERIFY(sQuestion.contains(f.DataPath()));
        QVERIFY(!ErrorShown());
        // After a cancel nothing has been written, so this row ends here; the checks below are for
        // a completed save.
        if (sAnswer == QLatin1String("cancel")) {
            QCOMPARE(ReadBytes(f.DataPath()), foreign);
            QVERIFY(f.W().Changed());
            QCOMPARE(f.W().windowTitle(), f.Caption(true));
            return;
        }
        QVERIFY(!f.W().Changed());
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
        // With "overwrite" only A with "alpha!" remains and the foreign entry is gone. With
        // "merge" the section [Fremd] becomes a second entry beside the edited A. In both cases
        // the file is written in the form it was opened in, enciphered rows again with Password.
        const Entries vMine = {{"A", "alpha!"}};
        const Entries vBoth = {{"A", "alpha!"}, {"Fremd", "von woanders"}};
        const Entries vWant = sAnswer == QLatin1String("merge") ? vBoth : vMine;
        if (fPlainText)
            QCOMPARE(ReadBytes(f.DataPath()), PlainForm(vWant));
        else
            QCOMPARE(ReadEntries(f.DataPath(), Password), vWant);
        if (sAnswer == QLatin1String("merge"))
            QCOMPARE(f.Lines(), (QStringList{"A", "Fremd"}));
    }

    // A failed save is reported and keeps the changed mark.
    void failedSaveKeepsChangedMark()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        f.Type(QStringLiteral("!"));
        // Only the file is made read-only, not its folder, so a ".bak" could still be created
        // there. The last check of this test shows that a failed save leaves none behind.
        QVERIFY(QFile::setPermissions(f.DataPath(), QFile::ReadOwner));
        f.W().mFile_Save->trigger();
        QVERIFY(ErrorShown());
        QVERIFY(f.W().Changed());
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
        QVERIFY(!QFile::exists(Backup(f.DataPath())));
    }

    // "Speichern unter ..." writes no ".bak", shows the new path and adds it to
    // the recent files; "&Speichern" there later writes one.
    void saveAsWritesNoBackup()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        ClearRecent();
        const QByteArray before = ReadBytes(f.DataPath());
        const QString sNew = f.Path(QStringLiteral("neu.qbx"));
        f.Type(QStringLiteral("!"));
        Modal().vFileAnswers.enqueue(sNew);
        f.W().mFile_SaveAs->trigger();

        // The recorded call shows what the dialog was given: title, flags, filter and, as the
        // proposed name, the open file's name without its folder.
        const auto vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs.first().sText, f.Msg(140));
        QCOMPARE(vDialogs.first().lStyle, 2054);
        QCOMPARE(vDialogs.first().vData.value(QStringLiteral("fSave")).toBool(), true);
        QCOMPARE(vDialogs.first().vData.value(QStringLiteral("sFileName")).toString(),
                 QStringLiteral("notizen.qbx"));
        QCOMPARE(vDialogs.first().vData.value(QStringLiteral("sFilter")).toString(),
                 QStringLiteral("Quillbox! Datendateien (*.qbx)|*.qbx"));

        QCOMPARE(ReadEntries(sNew, Password), (Entries{{"A", "alpha!"}}));
        QVERIFY(!QFile::exists(Backup(sNew)));
        QCOMPARE(ReadBytes(f.DataPath()), before);
        QCOMPARE(App()->DataFilename(), sNew);
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
        QCOMPARE(Recent().Item(1).Path(), sNew);

        // The first save to the new path had no earlier content to keep. This second one does, so
        // now a backup must appear, and the text grows from "alpha!" to "alpha!?".
        f.Type(QStringLiteral("?"));
        f.W().mFile_Save->trigger();
        QVERIFY(QFile::exists(Backup(sNew)));
        QCOMPARE(ReadEntries(sNew, Password), (Entries{{"A", "alpha!?"}}));
    }

    // A save under a new name that fails leaves the data with the file they
    // came from.
    void failedSaveAsKeepsTheOpenFile()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        f.Type(QStringLiteral("!"));
        // The folder "fehlt" is not created by this test, so the chosen path cannot be written and
        // the save fails after the dialog was answered.
        Modal().vFileAnswers.enqueue(f.Path(QStringLiteral("fehlt/neu.qbx")));
        f.W().mFile_SaveAs->trigger();
        QVERIFY(ErrorShown());
        QCOMPARE(App()->DataFilename(), f.DataPath());
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
    }

    // A header-less data file: "&Speichern" writes plain text back to it;
    // "Speichern unter ..." asks for a password first (cancel ends it) and
    // then writes an enciphered data file, which ends plain-text mode.
    void plainTextModeToSaveAs_data()
    {
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("new password") << true;
        QTest::newRow("password dialog cancelled") << false;
    }
    void plainTextModeToSaveAs()
    {
        QFETCH(bool, fConfirm);
        f.OpenPlain({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.W().PlainText());
        f.Type(QStringLiteral("!"));
        f.W().mFile_Save->trigger();
        // The plain form has CRLF line ends, one empty line between entries and no line end after
        // the last text.
        QCOMPARE(ReadBytes(f.DataPath()), QByteArray("[A]\r\nalpha!\r\n\r\n[B]\r\nbeta"));
        QVERIFY(f.W().PlainText());

        const QString sNew = f.Path(QStringLiteral("neu.qbx"));
        if (fConfirm)
            ScriptPassword(QStringLiteral("Neu-1"));
        else
            ScriptCancel();
        // The path is queued in the cancel row as well. It stays unused there, and the absence of
        // a file dialog shows that the password is asked before the path.
        Modal().vFileAnswers.enqueue(sNew);
        f.W().mFile_SaveAs->trigger();

        const auto vForms = Modal().CallsOf(QStringLiteral("frmPassword"));
        QCOMPARE(vForms.size(), 1);
        const QVariantMap& v = vForms.first().vData;
        QCOMPARE(v.value(QStringLiteral("eMode")).toInt(), 2);
        QCOMPARE(v.value(QStringLiteral("fAllowBrowseButton")).toBool(), false);
        QCOMPARE(v.value(QStringLiteral("sDataFile")).toString(), f.DataPath());
        QCOMPARE(v.value(QStringLiteral("pOwner")).value<QObject*>(), &f.W());
        if (!fConfirm) {
            QVERIFY(Modal().CallsOf(QStringLiteral("FileDialog")).isEmpty());
            QVERIFY(f.W().PlainText());
            QVERIFY(!QFile::exists(sNew));
            return;
        }
        QVERIFY(!f.W().PlainText());
        // An enciphered data file begins with this mark. Checking the raw bytes proves that the
        // plain text was not simply copied to the new name.
        QVERIFY(ReadBytes(sNew).startsWith("#####"));
        QCOMPARE(ReadEntries(sNew, QStringLiteral("Neu-1")),
                 (Entries{{"A", "alpha!"}, {"B", "beta"}}));
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
    }

    void openAlreadyOpenFile_data()
    {
        QTest::addColumn<QString>("sChosen");
        QTest::addColumn<bool>("fSameFile");
        QTest::newRow("same path") << "notizen.qbx" << true;
        QTest::newRow("link to it") << "verweis.qbx" << true;
        QTest::newRow("other file, name in other case") << "NOTIZEN.qbx" << false;
    }
    // Message 123 for the file that is open, whatever name leads to it; the
    // changes stay. Another file is opened with its password.
    void openAlreadyOpenFile()
    {
        QFETCH(QString, sChosen);
        QFETCH(bool, fSameFile);
        f.OpenEnciphered({{"A", "alpha"}});
        // The two names differ only in letter case, so this step needs a file system that tells
        // them apart; elsewhere the copy would fail because the target exists. The copy is made
        // before typing and therefore holds "alpha".
        QVERIFY(QFile::copy(f.DataPath(), f.Path(QStringLiteral("NOTIZEN.qbx"))));
        QVERIFY(QFile::link(f.DataPath(), f.Path(QStringLiteral("verweis.qbx"))));
        f.Type(QStringLiteral("!"));
        Modal().vMessageAnswers.enqueue(tmfw::IdNo); // 115: do not save
        Modal().vFileAnswers.enqueue(f.Path(sChosen));
        // For the file already open the command ends with message 123 and no password is asked;
        // only the other file needs one.
        if (!fSameFile)
            ScriptPassword(Password);
        f.W().mFile_Open->trigger();

        const auto vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs.first().sText, f.Msg(142));
        QCOMPARE(vDialogs.first().lStyle, 6148);
        if (fSameFile) {
            QCOMPARE(f.Messages(), (QStringList{f.Msg(115), f.Msg(123)}));
            QCOMPARE(Styles(), (QStringList{"35", "64"}));
            QCOMPARE(App()->DataFilename(), f.DataPath());
            QCOMPARE(f.Box(), QStringLiteral("alpha!"));
            QCOMPARE(f.W().windowTitle(), f.Caption(true));
        } else {
            QCOMPARE(f.Messages(), QStringList{f.Msg(115)});
            QCOMPARE(App()->DataFilename(), f.Path(sChosen));
            QCOMPARE(f.Box(), QStringLiteral("alpha"));
            QCOMPARE(f.W().windowTitle(), f.Caption(false));
        }
    }

    // Message 115 before other data are loaded: Cancel keeps everything,
    // Yes saves first.
    void saveBeforeOpen_data()
    {
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<bool>("fDialog");
        QTest::addColumn<bool>("fSaved");
        QTest::newRow("cancel") << int(tmfw::IdCancel) << false << false;
        QTest::newRow("yes") << int(tmfw::IdYes) << true << true;
        QTest::newRow("no") << int(tmfw::IdNo) << true << false;
    }
    void saveBeforeOpen()
    {
        QFETCH(int, lAnswer);
        QFETCH(bool, fDialog);
        QFETCH(bool, fSaved);
        f.OpenEnciphered({{"A", "alpha"}});
        f.Type(QStringLiteral("!"));
        Modal().vMessageAnswers.enqueue(lAnswer);
        f.W().mFile_Open->trigger(); // the dialog is cancelled
        // Example for "no": the dialog appears once, the file still holds "alpha", and the window
        // keeps "alpha!" with its changed mark, because cancelling the dialog loads nothing.
        // Declining to save does not by itself discard the changes.
        QCOMPARE(Modal().CallsOf(QStringLiteral("FileDialog")).size(), fDialog ? 1 : 0);
        QCOMPARE(ReadEntries(f.DataPath(), Password).first().second,
                 fSaved ? QStringLiteral("alpha!") : QStringLiteral("alpha"));
        QCOMPARE(f.W().windowTitle(), f.Caption(!fSaved));
        QCOMPARE(f.Box(), QStringLiteral("alpha!"));
    }

    void recentFiles_data()
    {
        QTest::addColumn<QString>("sFile");
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<int>("lMessage");
        QTest::addColumn<int>("lCountAfter");
        // "weg.qbx" is never created, so the recent entry points to a missing file. Message 146 is
        // a question whose answer decides whether the entry stays; message 147 needs no choice, so
        // its row has answer 0 and nothing is queued.
        QTest::newRow("deleted file, removed") << "weg.qbx" << int(tmfw::IdYes) << 146 << 0;
        QTest::newRow("deleted file, kept") << "weg.qbx" << int(tmfw::IdNo) << 146 << 1;
        QTest::newRow("the open file") << "notizen.qbx" << 0 << 147 << 1;
    }
    void recentFiles()
    {
        QFETCH(QString, sFile);
        QFETCH(int, lAnswer);
        QFETCH(int, lMessage);
        QFETCH(int, lCountAfter);
        f.OpenEnciphered({{"A", "alpha"}});
        ClearRecent();
        Recent().Add(f.Path(sFile));
        QVERIFY(f.W().mFile_Recent.at(1)->isVisible());
        if (lAnswer)
            Modal().vMessageAnswers.enqueue(lAnswer);
        f.W().mFile_Recent.at(1)->trigger();
        QCOMPARE(f.Messages(), QStringList{f.Msg(lMessage, {f.Path(sFile)})});
        QCOMPARE(Styles(), QStringList{lMessage == 146 ? "308" : "48"});
        QCOMPARE(Recent().Count(), lCountAfter);
        QCOMPARE(App()->DataFilename(), f.DataPath());
        QCOMPARE(f.Box(), QStringLiteral("alpha"));
    }

    // "&Neu" over an existing file: cancelling the password leaves that file
    // and the open data as they were; confirming replaces it.
    void newDataFileOverExistingFile_data()
    {
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("password cancelled") << false;
        QTest::newRow("password given") << true;
    }
    void newDataFileOverExistingFile()
    {
        QFETCH(bool, fConfirm);
        f.OpenEnciphered({{"A", "alpha"}});
        const QString sOther = f.Path(QStringLiteral("alt.qbx"));
        QVERIFY(WriteBytes(sOther, "[Alt]\r\nalter Inhalt"));
        // The form is answered with the path of the existing file. The password comes after it, so
        // cancelling there tests whether that file was touched too early.
        Modal().ScriptForm(QStringLiteral("dlgNewDataFile"), [sOther](QVariantMap& v) {
            v[QStringLiteral("sPath")] = sOther;
            return 1;
        });
        if (fConfirm)
            ScriptPassword(QStringLiteral("Neu-2"));
        else
            ScriptCancel();
        f.W().mFile_CreateNew->trigger();
        QVERIFY(!ErrorShown());
        if (!fConfirm) {
            QCOMPARE(ReadBytes(sOther), QByteArray("[Alt]\r\nalter Inhalt"));
            QCOMPARE(App()->DataFilename(), f.DataPath());
            QCOMPARE(f.Lines(), QStringList{"A"});
            return;
        }
        QCOMPARE(App()->DataFilename(), sOther);
        // New data are not empty: they start with one entry whose subject is message 143, which is
        // why one entry is also read back from the file.
        QCOMPARE(f.Lines(), QStringList{f.Msg(143)});
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
        QVERIFY(!f.W().PlainText());
        QCOMPARE(ReadEntries(sOther, QStringLiteral("Neu-2")).size(), 1);
    }

    // Import of a plain text starts plain-text mode; an import that fails
    // changes nothing. Export leaves the window as it was.
    void importAndExport()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        const QString sText = f.Path(QStringLiteral("import.txt"));
        // The sections are deliberately out of order. The list shows them sorted as A, b, while
        // the export below still writes b before A, so sorting affects the display and not the
        // stored order.
        QVERIFY(WriteBytes(sText, "[b]\r\n1\r\n\r\n[A]\r\n2"));
        const QString sEmpty = f.Path(QStringLiteral("leer.txt"));
        // Without a subject line in brackets the text yields no entries, so this import has to
        // fail. It runs first, while the enciphered data are still open, to show that they
        // survive.
        QVERIFY(WriteBytes(sEmpty, "nur Text"));

        Modal().vFileAnswers.enqueue(sEmpty);
        f.W().mFile_OpenUncrypted->trigger();
        QVERIFY(ErrorShown());
        QCOMPARE(App()->DataFilename(), f.DataPath());
        QCOMPARE(f.Lines(), QStringList{"A"});
        QVERIFY(!f.W().PlainText());

        Modal().vCalls.clear();
        Modal().vFileAnswers.enqueue(sText);
        f.W().mFile_OpenUncrypted->trigger();
        const auto vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.first().sText, f.Msg(138));
        QCOMPARE(vDialogs.first().lStyle, 6148);
        // No default.txt lies beside the data file, so none is proposed.
        QCOMPARE(vDialogs.first().vData.value(QStringLiteral("sFileName")).toString(), QString());
        QCOMPARE(vDialogs.first().vData.value(QStringLiteral("sFilter")).toString(),
                 QStringLiteral("Textdateien (*.txt)|*.txt"));
        QVERIFY(f.W().PlainText());
        QCOMPARE(f.Lines(), (QStringList{"A", "b"}));
        QCOMPARE(f.W().windowTitle(), f.Caption(false));

        f.Type(QStringLiteral("!"));
        const QString sExport = f.Path(QStringLiteral("export.txt"));
        Modal().vCalls.clear();
        Modal().vFileAnswers.enqueue(sExport);
        Modal().vMessageAnswers.enqueue(tmfw::IdYes); // the file holds every note unencrypted
        f.W().mFile_SaveUncrypted->trigger();
        QCOMPARE(Modal().CallsOf(QStringLiteral("FileDialog")).first().sText, f.Msg(137));
        QCOMPARE(ReadBytes(sExport), QByteArray("[b]\r\n1\r\n\r\n[A]\r\n2!"));
        // Exporting is not saving: the "!" typed into A is in the exported file, yet the window
        // still counts as changed.
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
        QVERIFY(f.W().PlainText());
    }

    // A new password counts as a change; the next save uses it.
    void passwordChange_data()
    {
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void passwordChange()
    {
        QFETCH(bool, fConfirm);
        f.OpenEnciphered({{"A", "alpha"}});
        if (fConfirm)
            ScriptPassword(QStringLiteral("Anders-1"));
        else
            ScriptCancel();
        f.W().mExtras_EditPW->trigger();
        const QVariantMap v = Modal().CallsOf(QStringLiteral("frmPassword")).first().vData;
        QCOMPARE(v.value(QStringLiteral("eMode")).toInt(), 2);
        QCOMPARE(v.value(QStringLiteral("sPW")).toString(), Password);
        QCOMPARE(v.value(QStringLiteral("fAllowBrowseButton")).toBool(), false);
        // No text was edited, so the changed mark can come only from the new password; cancelling
        // the dialog leaves it unset.
        QCOMPARE(f.W().Changed(), fConfirm);
        QCOMPARE(f.W().windowTitle(), f.Caption(fConfirm));
        if (!fConfirm) {
            QVERIFY(f.Messages().isEmpty());
            return;
        }
        QCOMPARE(f.Messages(), QStringList{f.Msg(135)});
        QCOMPARE(Styles(), QStringList{"64"});

        // The data file is written with the new password only by this save on closing. Reading it
        // back with "Anders-1" proves that, and the entry itself is still "alpha".
        Modal().vMessageAnswers.enqueue(tmfw::IdYes); // 136
        QVERIFY(f.W().close());
        QCOMPARE(ReadEntries(f.DataPath(), QStringLiteral("Anders-1")), (Entries{{"A", "alpha"}}));
    }

    // In plain-text mode a new password does not make "Speichern" encipher:
    // the message says so instead of promising it, the text file stays
    // plain, and "Speichern unter ..." enciphers with that password.
    void passwordChangeInPlainTextMode()
    {
        f.OpenPlain({{"A", "alpha"}});
        ScriptPassword(QStringLiteral("Anders-1"));
        f.W().mExtras_EditPW->trigger();
        QVERIFY(f.W().Changed());
        const QStringList vMessages = f.Messages();
        QCOMPARE(vMessages.size(), 1);
        QVERIFY(vMessages.first() != f.Msg(135));
        QVERIFY2(vMessages.first().contains(QStringLiteral("unverschlüsselt geschrieben")) &&
                     vMessages.first().contains(f.DataPath()) &&
                     vMessages.first().contains(QStringLiteral("Speichern unter")),
                 qPrintable(vMessages.first()));

        f.W().mFile_Save->trigger();
        QCOMPARE(ReadBytes(f.DataPath()), QByteArray("[A]\r\nalpha"));

        const QString sNew = f.Path(QStringLiteral("neu.qbx"));
        Modal().vMessageAnswers.enqueue(tmfw::IdYes); // 141: encipher with the current password
        Modal().vFileAnswers.enqueue(sNew);
        f.W().mFile_SaveAs->trigger();
        QCOMPARE(ReadEntries(sNew, QStringLiteral("Anders-1")), (Entries{{"A", "alpha"}}));
        QVERIFY(!f.W().PlainText());
    }

    // Closing with changes asks message 136: Yes saves (with ".bak"), No
    // drops the changes, Cancel keeps the window; a save that fails is
    // reported and keeps the window with its changes.
    void closing_data()
    {
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<bool>("fReadOnly");
        QTest::addColumn<QString>("sTyped");
        QTest::addColumn<bool>("fClosed");
        QTest::addColumn<QString>("sStored");
        QTest::newRow("yes") << int(tmfw::IdYes) << false << "!" << true << "alpha!";
        QTest::newRow("no") << int(tmfw::IdNo) << false << "!" << false << "alpha";
        QTest::newRow("cancel") << int(tmfw::IdCancel) << false << "!" << false << "alpha";
        QTest::newRow("yes, save fails") << int(tmfw::IdYes) << true << "!" << false << "alpha";
        // Square brackets enclose subjects in the plain form; typed into a text they are stored as
        // braces, so "[x]" after "alpha" becomes "alpha{x}".
        QTest::newRow("yes, brackets typed")
            << int(tmfw::IdYes) << false << "[x]" << true << "alpha{x}";
    }
    void closing()
    {
        QFETCH(int, lAnswer);
        QFETCH(bool, fReadOnly);
        QFETCH(QString, sTyped);
        QFETCH(bool, fClosed);
        QFETCH(QString, sStored);
        f.OpenEnciphered({{"A", "alpha"}});
        QVERIFY(f.ShowActive());
        f.Type(sTyped);
        if (fReadOnly)
            QVERIFY(QFile::setPermissions(f.DataPath(), QFile::ReadOwner));
        Modal().vMessageAnswers.enqueue(lAnswer);
        const bool fAccepted = f.W().close();

        // The window stays open after Cancel, or when the file is read-only, which occurs only in
        // a row that answers Yes. Any other row has to close it.
        const bool fKeptOpen = lAnswer == tmfw::IdCancel || fReadOnly;
        QCOMPARE(fAccepted, !fKeptOpen);
        QCOMPARE(f.W().isVisible(), fKeptOpen);
        // The question is searched for by its text because a failing save adds an error box to the
        // same list.
        const auto vBoxes = Modal().CallsOf(QStringLiteral("MessageBox"));
        const auto it136 = std::find_if(vBoxes.begin(), vBoxes.end(),
                                        [&](const auto& c) { return c.sText == f.Msg(136); });
        QVERIFY(it136 != vBoxes.end());
        QCOMPARE(it136->lStyle, 35);
        QCOMPARE(ErrorShown(), fReadOnly);
        QCOMPARE(ReadEntries(f.DataPath(), Password).first().second, sStored);
        // fClosed is compared only with the presence of the backup. It is false for "no", where
        // the window does close but nothing is saved.
        QCOMPARE(QFile::exists(Backup(f.DataPath())), fClosed);
        // Answering No closes the window without clearing the changed state, so Changed() is still
        // true there although no window is left open.
        QCOMPARE(f.W().Changed(), fKeptOpen || lAnswer == tmfw::IdNo);
        if (fKeptOpen)
            QCOMPARE(f.W().windowTitle(), f.Caption(true));
    }

    void closingWithoutChangesAsksNothing()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        // The window has to be visible before closing, otherwise the final check for invisibility
        // would prove nothing.
        QVERIFY(f.ShowActive());
        QVERIFY(f.W().close());
        QVERIFY(f.Messages().isEmpty());
        QVERIFY(!f.W().isVisible());
    }

    // Closing while minimised restores the window first, so that its normal
    // position is the one stored.
    void closingWhileMinimisedRestoresFirst()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        f.W().showMinimized();
        QVERIFY(f.W().isMinimized());
        QVERIFY(f.W().close());
        QVERIFY(!f.W().isMinimized());
    }
};

// The class is defined in a .cpp file, so the code moc generates for Q_OBJECT is included below
// it, where the full class definition is already known.
QBX_TEST_MAIN(TestMainFile)
#include "tst_mainfile.moc"
