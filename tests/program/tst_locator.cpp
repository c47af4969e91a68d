// The data file locator: where it looks, in which order, what it tells the
// user, and what it remembers at the end.
#include "ProgramTestUtil.h"

#include "mCommon.h"
#include "pDataFileHandler.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace qbxtest;

namespace {

// Marks "no value at all", which must differ from an empty value: rows with "" store an empty
// string. searchOrder() compares this text directly with what the store returns, so it relies on
// Value() giving the same text for a missing entry.
const QString None = QStringLiteral("<none>");

} // namespace

// Each test lays out files, a remembered name and scripted answers, then lets a pDataFileHandler
// search. The first call of DataFilename() runs the search: command line, remembered name, ini
// file, program folder, and the form last. The handler's end writes back what is to be remembered,
// so the tests control its lifetime with inner blocks.
class TestLocator : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_pStore;
    std::unique_ptr<QTemporaryDir> m_pDir;

    QString Dir() const { return m_pDir->path(); }
    // Works on its own copy; a text without "{d}", such as None or "", comes back unchanged.
    QString InDir(QString s) const { return s.replace(QStringLiteral("{d}"), Dir()); }
    QStringList InDir(QStringList v) const
    {
        for (QString& s : v)
            s = InDir(s);
        return v;
    }

    // The program folder "prog" and a data folder "data" below the test folder.
    void MakeFiles(const QStringList& vFiles)
    {
        // The folders must exist already; init() makes them. A failed check leaves only this
        // helper: the test counts as failed, but its remaining lines still run.
        for (const QString& s : vFiles)
            QVERIFY2(WritePlainDataFile(InDir(s)), qPrintable(s));
    }

private slots:
    void initTestCase() { m_pStore = std::make_unique<SettingsStore>(); }
    void cleanupTestCase() { m_pStore.reset(); }

    void init()
    {
        Modal().Reset();
        // A "DataFile" value left by an earlier test would be found by the registry step.
        m_pStore->Clear();
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(Dir()).mkpath(QStringLiteral("prog")));
        QVERIFY(QDir(Dir()).mkpath(QStringLiteral("data")));
        SetProgramFolder(InDir(QStringLiteral("{d}/prog")));
    }

    void searchOrder_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QString>("sRegistry"); // "<none>": no value
        QTest::addColumn<QString>("sIni");      // "": no file
        QTest::addColumn<QStringList>("vFiles");
        // Answers for the message boxes, queued in the order in which the boxes come up.
        QTest::addColumn<QList<int>>("vAnswers");
        QTest::addColumn<QString>("sExpected");
        QTest::addColumn<QList<int>>("vMessages");
        QTest::addColumn<QString>("sRegistryAfter");
        QTest::addColumn<bool>("fDialog");

        // With every candidate present, only the order of the search decides. "b.qbx" is written
        // before "a.qbx", so finding "a.qbx" shows that the program folder goes by name and not by
        // age.
        const QStringList vAll{"{d}/data/cmd.QBX", "{d}/data/reg.qbx", "{d}/data/ini.qbx",
                               "{d}/prog/b.qbx", "{d}/prog/a.qbx"};
        const QString sIni = "[Konfig]\nDatafile={d}/data/ini.qbx\n";

        // "-x" is passed over, and the ending counts in capitals too. The remembered name stays
        // "reg.qbx" during the search.
        QTest::newRow("command line first, capitals")
            << QStringList{"-x", "{d}/data/cmd.QBX"} << "{d}/data/reg.qbx" << sIni << vAll
            << QList<int>{} << "{d}/data/cmd.QBX" << QList<int>{} << "{d}/data/reg.qbx" << false;
        // Only the last three letters are compared, so "notesqbx" is taken for a data file.
        QTest::newRow("three letters qbx without a dot")
            << QStringList{"{d}/data/notesqbx"} << None << "" << QStringList{"{d}/data/notesqbx"}
            << QList<int>{} << "{d}/data/notesqbx" << QList<int>{} << None << false;
        // "gone.qbx" is the first argument with the right ending and the only one tried. It is
        // missing, so message 145 appears, and the search goes on with the registry although
        // "cmd.QBX" exists.
        QTest::newRow("missing argument: 145 once, later argument ignored, registry next")
            << QStringList{"{d}/data/gone.qbx", "{d}/data/cmd.QBX"} << "{d}/data/reg.qbx" << sIni
            << vAll << QList<int>{} << "{d}/data/reg.qbx" << QList<int>{145} << "{d}/data/reg.qbx"
            << false;
        QTest::newRow("registry") << QStringList{} << "{d}/data/reg.qbx" << sIni << vAll
                                  << QList<int>{} << "{d}/data/reg.qbx" << QList<int>{}
                                  << "{d}/data/reg.qbx" << false;
        QTest::newRow("registry file missing, No keeps the value, ini next")
            << QStringList{} << "{d}/data/gone.qbx" << sIni << vAll << QList<int>{tmfw::IdNo}
            << "{d}/data/ini.qbx" << QList<int>{107} << "{d}/data/gone.qbx" << false;
        // Yes leaves an empty value behind rather than removing the entry, hence "" and not None.
        QTest::newRow("registry file missing, Yes clears the value")
            << QStringList{} << "{d}/data/gone.qbx" << sIni << vAll << QList<int>{tmfw::IdYes}
            << "{d}/data/ini.qbx" << QList<int>{107} << "" << false;
        QTest::newRow("empty registry value counts as none")
            << QStringList{} << "" << sIni << vAll << QList<int>{} << "{d}/data/ini.qbx"
            << QList<int>{} << "" << false;
        // Section and key are found in any letter case and with blanks around the equals sign. The
        // missing file brings no message, unlike on the command line or in the registry.
        QTest::newRow("ini naming a missing file is ignored silently, program folder next")
            << QStringList{} << None << "[konfig]\nDATAFILE = {d}/data/gone.qbx\n"
            << vAll << QList<int>{} << "{d}/prog/a.qbx" << QList<int>{} << None << false;
        QTest::newRow("ini without the key")
            << QStringList{} << None << "[Konfig]\nOther={d}/data/ini.qbx\n"
            << vAll << QList<int>{} << "{d}/prog/a.qbx" << QList<int>{} << None << false;
        QTest::newRow("first data file of the program folder")
            << QStringList{"notes.txt"} << None << "" << vAll << QList<int>{} << "{d}/prog/a.qbx"
            << QList<int>{} << None << false;
        // "x.qbx" lies in the data folder, which is not searched, so the form has to ask. Its
        // "picked.qbx" does not exist either; the name is taken as given.
        QTest::newRow("nothing found: the dialog")
            << QStringList{} << None << "" << QStringList{"{d}/data/x.qbx"} << QList<int>{}
            << "{d}/data/picked.qbx" << QList<int>{} << None << true;
    }

    void searchOrder()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QString, sRegistry);
        QFETCH(QString, sIni);
        QFETCH(QStringList, vFiles);
        QFETCH(QList<int>, vAnswers);
        QFETCH(QString, sExpected);
        QFETCH(QList<int>, vMessages);
        QFETCH(QString, sRegistryAfter);
        QFETCH(bool, fDialog);

        MakeFiles(vFiles);
        // An empty text is stored as an empty value; only None leaves the entry out.
        if (sRegistry != None)
            m_pStore->SetValue(QStringLiteral("DataFile"), InDir(sRegistry));
        if (!sIni.isEmpty())
            QVERIFY(
                WriteFile(InDir(QStringLiteral("{d}/prog/quillbox.ini")), InDir(sIni).toUtf8()));
        for (int a : vAnswers)
            Modal().vMessageAnswers.enqueue(a);
        // Scripted for every row, needed or not; the count of "frmDataFile" calls below shows
        // whether the form came up.
        Modal().ScriptForm(QStringLiteral("frmDataFile"),
                           DataFileChosen(InDir(QStringLiteral("{d}/data/picked.qbx"))));

        {
            pDataFileHandler handler;
            // Has to come before the first DataFilename(), which runs the search.
            handler.SetCommandLine(InDir(vArgs));
            QCOMPARE(handler.DataFilename(), InDir(sExpected));
            QCOMPARE(MessagesShown(), vMessages);
            QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), fDialog ? 1 : 0);
            // Read while the handler is still alive, because its end may store another name, as
            // release() shows.
            QCOMPARE(m_pStore->Value(QStringLiteral("DataFile")).toString(), InDir(sRegistryAfter));
            // A second read keeps the name found; the search ran once.
            QCOMPARE(handler.DataFilename(), InDir(sExpected));
            QCOMPARE(Modal().CallsOf(QStringLiteral("MessageBox")).size(), vMessages.size());
        }
    }

    void messagesNameTheFile()
    {
        // The one file that exists. Both earlier steps fail on the way to it, so each shows its
        // message: 145 for the argument, then 107 for the remembered name.
        MakeFiles({"{d}/prog/a.qbx"});
        m_pStore->SetValue(QStringLiteral("DataFile"), InDir(QStringLiteral("{d}/data/gone.qbx")));
        pDataFileHandler handler;
        handler.SetCommandLine({InDir(QStringLiteral("{d}/data/missing.qbx"))});
        QCOMPARE(handler.DataFilename(), InDir(QStringLiteral("{d}/prog/a.qbx")));
        const QList<ScriptedModal::Call> vBoxes = Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(vBoxes.size(), 2);
        // The expected text is built from the message number and the full path, so a box naming
        // the wrong file fails here.
        QCOMPARE(vBoxes[0].sText, fwGetMsg(145, {InDir(QStringLiteral("{d}/data/missing.qbx"))}));
        QCOMPARE(vBoxes[0].lStyle, 48);
        QCOMPARE(vBoxes[1].sText, fwGetMsg(107, {InDir(QStringLiteral("{d}/data/gone.qbx"))}));
        QCOMPARE(vBoxes[1].lStyle, 308);
        QCOMPARE(vBoxes[1].sTitle, qbx::AppTitle);
    }

    void release_data()
    {
        QTest::addColumn<QString>("sSource"); // "cmd", "reg" or "dialog"
        // An empty name means that no file was open when the program ended.
        QTest::addColumn<QString>("sEnd");    // the file open at the end
        QTest::addColumn<QString>("sDataFileAfter");
        QTest::addColumn<QString>("sRecentFirst");

        // A file handed over by a double click is remembered as any other.
        QTest::newRow("command line, same file at the end: remembered, first recent file")
            << "cmd"
            << "{d}/data/cmd.qbx"
            << "{d}/data/cmd.qbx"
            << "{d}/data/cmd.qbx";
        QTest::newRow("command line, another file at the end") << "cmd"
                                                               << "{d}/data/other.qbx"
                                                               << "{d}/data/other.qbx"
                                                               << "{d}/data/other.qbx";
        // "reg.qbx" was found and "REG.qbx" is open at the end. The names are compared exactly, so
        // the new spelling replaces the old one in the store.
        QTest::newRow("registry, a name differing in letter case is another file")
            << "reg"
            << "{d}/data/REG.qbx"
            << "{d}/data/REG.qbx"
            << "{d}/data/REG.qbx";
        // Before the search the store names "gone.qbx"; at the end it holds "picked.qbx".
        QTest::newRow("dialog, same file: written all the same") << "dialog"
                                                                 << "{d}/data/picked.qbx"
                                                                 << "{d}/data/picked.qbx"
                                                                 << "{d}/data/picked.qbx";
        // Only a file that opened replaces the remembered one: the name kept
        // after message 107 stays, and the next start asks about it again.
        QTest::newRow("ended in the dialog: the remembered name stays, no recent file")
            << "dialog"
            << ""
            << "{d}/data/gone.qbx"
            << "";
    }

    void release()
    {
        QFETCH(QString, sSource);
        QFETCH(QString, sEnd);
        QFETCH(QString, sDataFileAfter);
        QFETCH(QString, sRecentFirst);

        MakeFiles({"{d}/data/cmd.qbx", "{d}/data/reg.qbx"});
        // For the dialog the remembered file is gone (107, answered No).
        m_pStore->SetValue(QStringLiteral("DataFile"),
                           InDir(sSource == QLatin1String("dialog")
                                     ? QStringLiteral("{d}/data/gone.qbx")
                                     : QStringLiteral("{d}/data/reg.qbx")));
        // Used only in the rows whose source is the dialog; in the others the search finds an
        // existing file first.
        if (sEnd.isEmpty())
            Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        else
            Modal().ScriptForm(QStringLiteral("frmDataFile"),
                               DataFileChosen(InDir(QStringLiteral("{d}/data/picked.qbx"))));
        {
            pDataFileHandler handler;
            handler.SetCommandLine(sSource == QLatin1String("cmd")
                                       ? QStringList{InDir(QStringLiteral("{d}/data/cmd.qbx"))}
                                       : QStringList{});
            // Called for its effect: it runs the search and so settles where the name came from.
            // The result is not needed.
            handler.DataFilename(); // the search at start-up
            // Plays the part of the program reporting the file it has open. The name is written to
            // the store when the handler goes out of scope at the end of this block, so the checks
            // stand after it.
            handler.SetDataFilename(InDir(sEnd));
        }
        QCOMPARE(m_pStore->Value(QStringLiteral("DataFile")).toString(), InDir(sDataFileAfter));
        tmfw::IRecentFiles& recent = AppEx()->RecentFiles();
        if (sRecentFirst.isEmpty())
            QCOMPARE(recent.Count(), 0);
        else
            QCOMPARE(recent.Item(1).Path(), InDir(sRecentFirst));
    }

    void searchRunsAgainWhileTheNameIsEmpty()
    {
        // The two answers are used in order: the first search ends without a file, the second gets
        // "later.qbx".
        Modal().ScriptForm(QStringLiteral("frmDataFile"), ProgramEnded());
        Modal().ScriptForm(QStringLiteral("frmDataFile"),
                           DataFileChosen(InDir(QStringLiteral("{d}/data/later.qbx"))));
        pDataFileHandler handler;
        handler.SetCommandLine({});
        QCOMPARE(handler.DataFilename(), QString());
        // An empty result is not kept, so this second read searches again and brings the form up a
        // second time. A name once found would be returned without a search.
        QCOMPARE(handler.DataFilename(), InDir(QStringLiteral("{d}/data/later.qbx")));
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), 2);
    }

    void newFileChoiceIsKept()
    {
        Modal().ScriptForm(QStringLiteral("frmDataFile"),
                           DataFileChosen(InDir(QStringLiteral("{d}/data/new.qbx")), true));
        // No argument, remembered name, ini file or data file exists here, so the search reaches
        // the form.
        pDataFileHandler handler;
        handler.SetCommandLine({});
        QCOMPARE(handler.DataFilename(), InDir(QStringLiteral("{d}/data/new.qbx")));
        // The flag set with the form's answer has to survive in the handler, since the name alone
        // does not tell a new file from an existing one.
        QVERIFY(handler.IsNewDataFile());
    }

    void failureInTheSearchIsPassedOn()
    {
        // Without the settings store the registry step cannot run.
        m_pStore.reset();
        {
            pDataFileHandler handler;
            handler.SetCommandLine({});
            try {
                handler.DataFilename();
                QFAIL("nothing raised");
            } catch (const tmfw::FwError& e) {
                // The source text gathers method names as the error passes up: it contains the
                // step that failed and ends with the method the caller used.
                QVERIFY2(
                    e.Source().contains(QStringLiteral("pDataFileHandler.DataFileFromRegistry")),
                    qPrintable(e.Source()));
                QVERIFY(e.Source().endsWith(QStringLiteral("pDataFileHandler.DataFilename (Get)")));
            }
            // The error ends the search; the later steps, and with them the form, are not tried.
            QCOMPARE(Modal().CallsOf(QStringLiteral("frmDataFile")).size(), 0);
        }
        // Made again for the tests that follow, because init() calls Clear() through this pointer.
        m_pStore = std::make_unique<SettingsStore>();
    }
};

QBX_TEST_MAIN(TestLocator)
#include "tst_locator.moc"
