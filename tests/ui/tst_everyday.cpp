// Everyday paths of the main window that must never lose a note or put typing
// into the wrong one: Enter in the search window, a click on the empty part of
// the list, typing right after a new entry, walking the list by keyboard, and
// an open that did not happen.
#include "MainWindowFixture.h"

#include "frmFind.h"
#include "mFwModal.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace uitest;

namespace {

// Answers input boxes as a real modal dialog does to the window behind it:
// while the "dialog" is up, another window is the active one. Everything else
// goes to the scripted handler.
class cuActivatingInput final : public tmfw::IModalHandler
{
public:
    cuActivatingInput() { fwSetModalHandler(this); }
    ~cuActivatingInput() override { fwSetModalHandler(&Modal()); }

    int MessageBox(const QString& a, const QString& b, int c) override
    {
        return Modal().MessageBox(a, b, c);
    }
    QString InputBox(const QString& a, const QString& b, const QString& c) override
    {
        QDialog dlg;
        dlg.setWindowTitle(b);
        dlg.show();
        dlg.activateWindow();
        if (!QTest::qWaitForWindowActive(&dlg))
            qWarning("the question's window did not become active");
        const QString sAnswer = Modal().InputBox(a, b, c);
        dlg.hide();
        return sAnswer;
    }
    QString FileDialog(bool a, const QString& b, const QString& c, const QString& d,
                       const QString& e, int f, QWidget* g) override
    {
        return Modal().FileDialog(a, b, c, d, e, f, g);
    }
    bool FontDialog(tmfw::FontChoice& io) override { return Modal().FontDialog(io); }
    int ShowForm(const QString& s, QVariantMap& v) override { return Modal().ShowForm(s, v); }
};

} // namespace

class TestEveryday : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    void ClickLine(int lIndex, Qt::KeyboardModifiers eMods = {})
    {
        const QRect r = f.W().lstSections->visualRect(f.W().lstSections->model()->index(lIndex, 0));
        QTest::mouseClick(f.W().lstSections->viewport(), Qt::LeftButton, eMods, r.center());
    }

    // The focused widget of the application, where a real key goes.
    static QWidget* Focus() { return QApplication::focusWidget(); }

    static void TypeAtFocus(const QString& s)
    {
        QWidget* p = Focus();
        QVERIFY(p);
        QTest::keyClicks(p, s);
    }

private slots:
    void init() { Modal().Reset(); }
    void cleanup() { f.Release(); }

    // Enter in the search window goes on searching: the search window keeps
    // the focus, the hit stays marked in the text box, and no key pressed for
    // the search reaches a note.
    void enterInTheSearchWindowNeverTypesIntoANote_data()
    {
        QTest::addColumn<int>("lKey");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter of the number pad") << int(Qt::Key_Enter);
    }
    void enterInTheSearchWindowNeverTypesIntoANote()
    {
        QFETCH(int, lKey);
        f.OpenPlain({{"Bank", "Konto bei der Post"}, {"Zahlen", "eins Post zwei"}});
        QVERIFY(f.ShowActive());
        f.W().mExtras_Find->trigger();
        auto* pFind = f.W().findChild<frmFind*>();
        QVERIFY(pFind);
        pFind->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pFind));
        QTRY_COMPARE(Focus(), pFind->txtFind);
        TypeAtFocus(QStringLiteral("post"));

        QTest::keyClick(Focus(), Qt::Key(lKey));
        QCOMPARE(f.Lines().at(f.Selected()), QStringLiteral("Bank"));
        QCOMPARE(f.W().Text1->textCursor().selectedText(), QStringLiteral("Post"));
        QTRY_COMPARE(QApplication::activeWindow(), pFind);
        QCOMPARE(Focus(), pFind->txtFind);

        // The second Enter finds the next place; other keys go to the search text.
        QTest::keyClick(Focus(), Qt::Key(lKey));
        QCOMPARE(f.Lines().at(f.Selected()), QStringLiteral("Zahlen"));
        QCOMPARE(f.W().Text1->textCursor().selectedText(), QStringLiteral("Post"));
        TypeAtFocus(QStringLiteral("x"));
        QTest::keyClick(Focus(), Qt::Key(lKey));
        QTest::keyClick(Focus(), Qt::Key_Delete);

        QVERIFY(!f.W().TextChanged());
        QVERIFY(!f.W().Changed());
        QCOMPARE(f.Sections().Item(QStringLiteral("Bank")).Value(),
                 QStringLiteral("Konto bei der Post"));
        QCOMPARE(f.Sections().Item(QStringLiteral("Zahlen")).Value(),
                 QStringLiteral("eins Post zwei"));
        QCOMPARE(pFind->txtFind->text(), QStringLiteral("postx"));
        pFind->close();
    }

    // A click on the white area below the last line, or a Ctrl+click on the
    // selected line, leaves a line selected, and typing that follows reaches
    // the note shown.
    void clickOnTheEmptyListKeepsTheNote_data()
    {
        QTest::addColumn<bool>("fCtrlOnLine");
        QTest::newRow("empty area") << false;
        QTest::newRow("Ctrl+click on the selected line") << true;
    }
    void clickOnTheEmptyListKeepsTheNote()
    {
        QFETCH(bool, fCtrlOnLine);
        f.OpenPlain({{"A", "Alpha"}, {"B", "Beta"}});
        QVERIFY(f.ShowActive());
        ClickLine(0);
        QCOMPARE(f.Selected(), 0);
        if (fCtrlOnLine) {
            ClickLine(0, Qt::ControlModifier);
        } else {
            QWidget* pView = f.W().lstSections->viewport();
            QTest::mouseClick(pView, Qt::LeftButton, {}, QPoint(5, pView->height() - 3));
        }
        QCOMPARE(f.Selected(), 0);

        QTest::mouseClick(f.W().Text1->viewport(), Qt::LeftButton);
        QTRY_COMPARE(Focus(), f.W().Text1);
        f.Type(QStringLiteral(" neu"));
        ClickLine(1);
        QVERIFY(f.Messages().isEmpty());
        QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), QStringLiteral("Alpha neu"));
        QCOMPARE(f.Selected(), 1);
        QCOMPARE(f.Box(), QStringLiteral("Beta"));
    }

    // After a new entry (or a new subject line) is confirmed in its input
    // box, typing goes into that entry, also when the window became active
    // again only after the input box closed.
    void typingAfterANewEntryGoesIntoIt_data()
    {
        QTest::addColumn<QString>("sCommand");
        QTest::addColumn<QString>("sSubject");
        QTest::newRow("menu") << "mEdit_New"
                              << "Neu";
        QTest::newRow("pop-up") << "cList_New"
                                << "Neu";
        QTest::newRow("change subject") << "mEdit_EditSubject"
                                        << "Bank 2";
    }
    void typingAfterANewEntryGoesIntoIt()
    {
        QFETCH(QString, sCommand);
        QFETCH(QString, sSubject);
        f.OpenPlain({{"Bank", "b"}, {"Konto", "k"}, {"Zahlen", "z"}});
        QVERIFY(f.ShowActive());
        auto* pCommand = f.W().findChild<QAction*>(sCommand);
        QVERIFY(pCommand);
        Modal().vInputAnswers.enqueue(sSubject);
        {
            cuActivatingInput input;
            pCommand->trigger();
        }
        f.W().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.W()));
        QCOMPARE(f.Lines().at(f.Selected()), sSubject);
        QTRY_COMPARE(Focus(), f.W().Text1);

        // "k" and "z" would jump the list to Konto and Zahlen.
        TypeAtFocus(QStringLiteral("kz"));
        QCOMPARE(f.Lines().at(f.Selected()), sSubject);
        f.W().lstSections->setFocus(Qt::TabFocusReason);
        const QString sBefore = sCommand == "mEdit_EditSubject" ? QStringLiteral("b") : QString();
        QCOMPARE(f.Sections().Item(sSubject).Value(), QString("kz" + sBefore));
        QCOMPARE(f.Sections().Item(QStringLiteral("Konto")).Value(), QStringLiteral("k"));
        QCOMPARE(f.Sections().Item(QStringLiteral("Zahlen")).Value(), QStringLiteral("z"));
    }

    // The keys that move the selection keep the focus in the list, so the
    // next key moves the selection again; Enter and Tab go to the text.
    void keyboardWalksTheList_data()
    {
        QTest::addColumn<QList<int>>("vKeys");
        QTest::addColumn<int>("lSelected");
        QTest::newRow("Down Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2;
        QTest::newRow("Down Down Up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1;
        QTest::newRow("End Up") << QList<int>{Qt::Key_End, Qt::Key_Up} << 3;
        QTest::newRow("End Home Down") << QList<int>{Qt::Key_End, Qt::Key_Home, Qt::Key_Down} << 1;
        QTest::newRow("Page Down Page Up") << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 0;
        QTest::newRow("first letters") << QList<int>{Qt::Key_D, Qt::Key_Down} << 4;
    }
    void keyboardWalksTheList()
    {
        QFETCH(QList<int>, vKeys);
        QFETCH(int, lSelected);
        f.OpenPlain(
            {{"Anton", "a"}, {"Berta", "b"}, {"Caesar", "c"}, {"Dora", "d"}, {"Emil", "e"}});
        QVERIFY(f.ShowActive());
        f.W().lstSections->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(Focus(), f.W().lstSections);
        for (int lKey : vKeys) {
            QTest::keyClick(Focus(), Qt::Key(lKey));
            QCOMPARE(Focus(), f.W().lstSections);
        }
        QCOMPARE(f.Selected(), lSelected);
        QCOMPARE(f.Box(), f.Lines().at(lSelected).left(1).toLower());
        QVERIFY(!f.W().TextChanged());
        QVERIFY(!f.W().Changed());
    }

    void enterAndTabGoToTheText_data()
    {
        QTest::addColumn<int>("lKey");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void enterAndTabGoToTheText()
    {
        QFETCH(int, lKey);
        f.OpenPlain({{"Anton", "a"}, {"Berta", "b"}});
        QVERIFY(f.ShowActive());
        f.W().lstSections->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(Focus(), f.W().lstSections);
        QTest::keyClick(Focus(), Qt::Key_Down);
        QTest::keyClick(Focus(), Qt::Key(lKey));
        QCOMPARE(Focus(), f.W().Text1);
        TypeAtFocus(QStringLiteral("x"));
        QCOMPARE(f.Box(), QStringLiteral("xb"));
        QCOMPARE(f.Sections().Item(QStringLiteral("Anton")).Value(), QStringLiteral("a"));
    }

    // An open that did not happen (password cancelled, a file that is not a
    // data file) leaves everything about the open data as it was: the
    // plain-text mode, the changed marks, the name in the caption.
    void openThatFailedChangesNothing_data()
    {
        QTest::addColumn<bool>("fUnreadable");
        QTest::newRow("password cancelled") << false;
        QTest::newRow("not a data file") << true;
    }
    void openThatFailedChangesNothing()
    {
        QFETCH(bool, fUnreadable);
        f.OpenPlain({{"A", "Alpha"}});
        const QString sOther = f.Path(QStringLiteral("andere.qbx"));
        if (fUnreadable) {
            QVERIFY(WriteBytes(sOther, QByteArray("\x01\x02 keine Daten \xff", 16)));
        } else {
            QVERIFY(WriteBytes(f.Path(QStringLiteral("andere.txt")), PlainForm({{"X", "x"}})));
            pApp other;
            QVERIFY(other.OpenDataFile(f.Path(QStringLiteral("andere.txt"))));
            other.SetPW(Password);
            QVERIFY(other.SaveAs(sOther).e == pApp::eSaved::Saved);
        }
        QVERIFY(f.W().PlainText());
        f.Type(QStringLiteral(" neu"));
        const QString sCaption = f.W().windowTitle();

        Modal().Reset();
        Modal().vMessageAnswers.enqueue(tmfw::IdNo); // 115: keep the changes unsaved
        Modal().vFileAnswers.enqueue(sOther);
        ScriptCancel();
        f.W().mFile_Open->trigger();

        QCOMPARE(App()->DataFilename(), f.DataPath());
        QVERIFY(f.W().PlainText());
        QVERIFY(f.W().Changed());
        QCOMPARE(f.W().windowTitle(), sCaption);
        QVERIFY(f.W().mFile_Save->isEnabled());
        QCOMPARE(f.Lines(), QStringList{"A"});
        QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), QStringLiteral("Alpha neu"));

        // So the next save writes the plain text back where it came from.
        f.W().mFile_Save->trigger();
        QCOMPARE(ReadBytes(f.DataPath()), PlainForm({{"A", "Alpha neu"}}));
    }

    // A data file handed over by a second start goes the way of "Öffnen":
    // unsaved changes are offered for saving first, the file already open and
    // a missing file are told, another data file is opened.
    void fileHandedOverByASecondStart_data()
    {
        QTest::addColumn<QString>("sWhich"); // "other", "same", "missing", "folder"
        QTest::addColumn<bool>("fOpened");
        QTest::addColumn<int>("lMessage"); // 0: none, -1: the folder text
        QTest::newRow("another data file") << "other" << true << 0;
        QTest::newRow("the file already open") << "same" << false << 123;
        QTest::newRow("a missing file") << "missing" << false << 145;
        QTest::newRow("a folder") << "folder" << false << -1;
    }
    void fileHandedOverByASecondStart()
    {
        QFETCH(QString, sWhich);
        QFETCH(bool, fOpened);
        QFETCH(int, lMessage);
        f.OpenPlain({{"A", "Alpha"}});
        QString sPath = f.Path(sWhich + QStringLiteral(".qbx"));
        if (sWhich == "other")
            QVERIFY(WriteBytes(sPath, PlainForm({{"X", "x"}})));
        else if (sWhich == "same")
            sPath = f.DataPath();
        else if (sWhich == "folder")
            QVERIFY(QDir().mkpath(sPath));
        f.Type(QStringLiteral(" neu"));
        Modal().Reset();
        Modal().vMessageAnswers.enqueue(tmfw::IdNo); // 115: do not save

        f.W().OpenHandedOver(sPath);

        QStringList vTexts = f.Messages();
        QVERIFY(!vTexts.isEmpty());
        QCOMPARE(vTexts.takeFirst(), f.Msg(115));
        if (lMessage == 0)
            QVERIFY(vTexts.isEmpty());
        else if (lMessage > 0)
            QCOMPARE(vTexts, QStringList{f.Msg(lMessage, {sPath})});
        else
            QVERIFY(vTexts.value(0).contains(QStringLiteral("Ordner")));
        QCOMPARE(App()->DataFilename(), fOpened ? sPath : f.DataPath());
        QCOMPARE(f.Lines(), fOpened ? QStringList{"X"} : QStringList{"A"});
        QCOMPARE(f.W().Changed(), !fOpened);
    }
};

QBX_TEST_MAIN(TestEveryday)
#include "tst_everyday.moc"
