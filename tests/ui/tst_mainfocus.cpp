// Where the focus goes in the main window: one rule for the mouse, the keys
// and every command (docs/main-window.md, "Where the focus goes"). Choosing a
// line keeps the list walkable by the arrows; Enter or Tab goes into the
// text; loading data leaves the list, a subject typed into its input box the
// text of that entry.
#include "MainWindowFixture.h"

#include "cuFilterEdit.h"
#include "cuPasswordEdit.h"
#include "cuUnlockView.h"
#include "frmFind.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace uitest;

namespace {

enum class eWhere
{
    List,
    Text,
    Filter
};

const Entries Notes = {{QStringLiteral("Arzt"), QStringLiteral("Dienstag 9 Uhr")},
                       {QStringLiteral("Bank"), QStringLiteral("PIN 4711")},
                       {QStringLiteral("Garten"), QStringLiteral("Rosen schneiden")},
                       {QStringLiteral("Post"), QStringLiteral("Paket abholen")}};

} // namespace

Q_DECLARE_METATYPE(eWhere)

class TestMainFocus : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    QWidget* Where(eWhere e) const
    {
        switch (e) {
        case eWhere::List:
            return f.W().lstSections;
        case eWhere::Text:
            return f.W().Text1;
        case eWhere::Filter:
            return f.W().txtFilter;
        }
        return nullptr;
    }

    static QString Name(const QWidget* p) { return p ? p->objectName() : QStringLiteral("(none)"); }

    void ClickLine(int lIndex)
    {
        cuSectionList* pList = f.W().lstSections;
        const QRect r = pList->visualRect(pList->model()->index(lIndex, 0));
        QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, r.center());
    }

    void Lock()
    {
        QVERIFY(f.W().Lock());
        QVERIFY(f.W().Locked());
    }

    void Unlock()
    {
        cuPasswordEdit* pField = f.W().UnlockView()->txtPW;
        QTest::keyClicks(pField, Password);
        QTest::keyClick(pField, Qt::Key_Return);
        QVERIFY(!f.W().Locked());
    }

    // Runs one command of the table; the window is shown and active, the
    // focus stands in the control the row starts from.
    void Run(const QString& sCommand)
    {
        frmMain& w = f.W();
        const QString sOther = f.Path(QStringLiteral("andere.qbx"));
        if (sCommand == "click on a line") {
            ClickLine(2);
        } else if (sCommand == "click on the selected line") {
            ClickLine(w.lstSections->ListIndex());
        } else if (sCommand == "letter in the list") {
            QTest::keyClick(w.lstSections, Qt::Key_P, Qt::NoModifier);
        } else if (sCommand == "arrow in the list") {
            QTest::keyClick(w.lstSections, Qt::Key_Down);
        } else if (sCommand == "Enter in the list") {
            QTest::keyClick(w.lstSections, Qt::Key_Return);
        } else if (sCommand == "Tab in the list") {
            QTest::keyClick(w.lstSections, Qt::Key_Tab);
        } else if (sCommand == "Down in the filter") {
            QTest::keyClick(w.txtFilter, Qt::Key_Down);
        } else if (sCommand == "open") {
            QVERIFY(WriteBytes(sOther, PlainForm(Notes)));
            Modal().vFileAnswers.enqueue(sOther);
            w.mFile_Open->trigger();
        } else if (sCommand == "handed over by a second start") {
            QVERIFY(WriteBytes(sOther, PlainForm(Notes)));
            w.OpenHandedOver(sOther);
        } else if (sCommand == "open plain text") {
            const QString sText = f.Path(QStringLiteral("import.txt"));
            QVERIFY(WriteBytes(sText, PlainForm(Notes)));
            Modal().vFileAnswers.enqueue(sText);
            w.mFile_OpenUncrypted->trigger();
        } else if (sCommand == "new data file") {
            Modal().ScriptForm(QStringLiteral("dlgNewDataFile"), [sOther](QVariantMap& v) {
                v[QStringLiteral("sPath")] = sOther;
                return 1;
            });
            ScriptPassword(QStringLiteral("Neu-2"));
            w.mFile_CreateNew->trigger();
        } else if (sCommand == "password change") {
            ScriptPassword(QStringLiteral("Anders-1"));
            w.mExtras_EditPW->trigger();
        } else if (sCommand == "new entry") {
            Modal().vInputAnswers.enqueue(QStringLiteral("Zahnarzt"));
            w.mEdit_New->trigger();
        } else if (sCommand == "rename") {
            Modal().vInputAnswers.enqueue(QStringLiteral("Bankkonto"));
            w.mEdit_EditSubject->trigger();
        } else if (sCommand == "delete") {
            Modal().vMessageAnswers.enqueue(tmfw::IdYes);
            w.mEdit_DeleteSubject->trigger();
        } else if (sCommand == "reload of the file changed on disk") {
            // Another machine adds an entry; a sync tool renames its copy in.
            const QString sThere = f.Path(QStringLiteral("dort.qbx"));
            QVERIFY(QFile::copy(f.DataPath(), sThere));
            {
                pDataFileParser other;
                ScriptPassword(Password);
                bool fNew = false;
                QVERIFY(other.OpenFile(sThere, fNew));
                other.DataFile()
                    ->Sections()
                    .Add(QStringLiteral("Zoo"))
                    .SetValue(QStringLiteral("z"));
                other.SaveFile(false);
            }
            QVERIFY(QFile::rename(f.DataPath(), f.Path(QStringLiteral("alt.qbx"))));
            QVERIFY(QFile::rename(sThere, f.DataPath()));
            QTRY_VERIFY(f.Lines().contains(QStringLiteral("Zoo")));
        } else if (sCommand == "lock and unlock") {
            Lock();
            Unlock();
        } else if (sCommand.startsWith(QStringLiteral("search"))) {
            w.mExtras_Find->trigger();
            auto* pFind = w.findChild<frmFind*>();
            QVERIFY(pFind);
            // "garten" stands in a subject line, "paket" only in a text.
            pFind->txtFind->setText(sCommand.endsWith(QStringLiteral("subject"))
                                        ? QStringLiteral("garten")
                                        : QStringLiteral("paket"));
            pFind->cmdSearch->click();
            pFind->close();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
        } else {
            QFAIL(qPrintable(QStringLiteral("no such command: ") + sCommand));
        }
    }

private slots:
    void init() { Modal().Reset(); }
    void cleanup() { f.Release(); }

    // Every command from every place it can start from: where the focus ends.
    void commandLeavesTheFocusByTheRule_data()
    {
        QTest::addColumn<QString>("sCommand");
        QTest::addColumn<eWhere>("eFrom");
        QTest::addColumn<eWhere>("eExpected");
        struct Row
        {
            const char* szCommand;
            eWhere eFrom;
            eWhere eExpected;
        };
        const Row rows[] = {
            // Choosing a line keeps the list walkable.
            {"click on a line", eWhere::Text, eWhere::List},
            {"click on a line", eWhere::Filter, eWhere::List},
            {"click on the selected line", eWhere::List, eWhere::List},
            {"letter in the list", eWhere::List, eWhere::List},
            {"arrow in the list", eWhere::List, eWhere::List},
            {"Down in the filter", eWhere::Filter, eWhere::List},
            // Enter and Tab go into the text.
            {"Enter in the list", eWhere::List, eWhere::Text},
            {"Tab in the list", eWhere::List, eWhere::Text},
            // Other data: the list, from wherever the command came.
            {"open", eWhere::Text, eWhere::List},
            {"open", eWhere::Filter, eWhere::List},
            {"handed over by a second start", eWhere::Text, eWhere::List},
            {"open plain text", eWhere::Text, eWhere::List},
            {"new data file", eWhere::Text, eWhere::List},
            {"password change", eWhere::Text, eWhere::List},
            // A subject typed into its box: the text of that entry.
            {"new entry", eWhere::List, eWhere::Text},
            {"new entry", eWhere::Filter, eWhere::Text},
            {"rename", eWhere::List, eWhere::Text},
            // The entry shown went: the line above, in the list.
            {"delete", eWhere::Text, eWhere::List},
            {"delete", eWhere::List, eWhere::List},
            // What comes unasked leaves the focus where it is.
            {"reload of the file changed on disk", eWhere::Text, eWhere::Text},
            {"reload of the file changed on disk", eWhere::List, eWhere::List},
            // The lock gives the focus back where it was.
            {"lock and unlock", eWhere::Text, eWhere::Text},
            {"lock and unlock", eWhere::List, eWhere::List},
            {"lock and unlock", eWhere::Filter, eWhere::List},
            // The search leaves the focus at its hit.
            {"search: hit in a subject", eWhere::Text, eWhere::List},
            {"search: hit in a text", eWhere::List, eWhere::Text},
        };
        const char* szWhere[] = {"list", "text", "filter"};
        for (const Row& r : rows)
            QTest::addRow("%s, from the %s", r.szCommand, szWhere[int(r.eFrom)])
                << QString::fromLatin1(r.szCommand) << r.eFrom << r.eExpected;
    }
    void commandLeavesTheFocusByTheRule()
    {
        QFETCH(QString, sCommand);
        QFETCH(eWhere, eFrom);
        QFETCH(eWhere, eExpected);
        f.OpenEnciphered(Notes);
        QVERIFY(f.ShowActive());
        f.W().lstSections->SetListIndex(1);
        QWidget* pFrom = Where(eFrom);
        pFrom->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(Name(QApplication::focusWidget()), Name(pFrom));

        Run(sCommand);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f.W().isActiveWindow());
        QTRY_COMPARE(Name(QApplication::focusWidget()), Name(Where(eExpected)));
        // Nothing was asked beyond what the command scripted.
        QVERIFY(Modal().vUnscripted.isEmpty());
    }

    // The window opens after the password with the focus in the list, on
    // the first line: the arrows walk at once, the filter is one Strg+F away.
    void windowOpensInTheList()
    {
        f.OpenEnciphered(Notes);
        QVERIFY(f.ShowActive());
        QTRY_COMPARE(Name(QApplication::focusWidget()), Name(f.W().lstSections));
        QCOMPARE(f.Selected(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(f.Selected(), 1);
        QCOMPARE(f.Box(), QStringLiteral("PIN 4711"));
    }

    // After a click the arrows walk the list: the next line is selected and
    // shown, and the text box is left as it was.
    void arrowsWalkAfterAClick()
    {
        f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        ClickLine(0);
        QCOMPARE(f.Selected(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(f.Selected(), 2);
        QCOMPARE(f.Box(), QStringLiteral("Rosen schneiden"));
        QVERIFY(!f.W().TextChanged());
        // Enter goes into that text, and typing lands there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        QVERIFY(f.W().TextChanged());
        QVERIFY(f.Box().contains(QLatin1Char('!')));
    }
};

QBX_TEST_MAIN(TestMainFocus)
#include "tst_mainfocus.moc"
