// The main window's list and text box: the listing order, the write-back and
// its refusal of square brackets, undo, line ends, the caption and the edit
// menu's enabling.
#include "MainWindowFixture.h"

#include "frmFind.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace uitest;

class TestMainList : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    // Chooses an item of the edit menu as a user does: the menu opens first.
    void Choose(QAction* pItem)
    {
        emit f.W().mEdit->aboutToShow();
        pItem->trigger();
    }

    void ClickLine(int lIndex)
    {
        const QRect r = f.W().lstSections->visualRect(f.W().lstSections->model()->index(lIndex, 0));
        QTest::mouseClick(f.W().lstSections->viewport(), Qt::LeftButton, {}, r.center());
    }

private slots:
    void cleanup() { f.Release(); }

    void listOrder_data()
    {
        QTest::addColumn<QStringList>("vNames");
        QTest::addColumn<QStringList>("vListed");
        QTest::newRow("case ignored") << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"};
        QTest::newRow("umlauts with their base letters")
            << QStringList{QStringLiteral("Zebra"), QStringLiteral("Öl"),  QStringLiteral("Ärger"),
                           QStringLiteral("apfel"), QStringLiteral("Ost"), QStringLiteral("Bank")}
            << QStringList{QStringLiteral("apfel"), QStringLiteral("Ärger"),
                           QStringLiteral("Bank"),  QStringLiteral("Öl"),
                           QStringLiteral("Ost"),   QStringLiteral("Zebra")};
        QTest::newRow("ß as ss") << QStringList{QStringLiteral("Strasse 2"),
                                                QStringLiteral("Straße 1")}
                                 << QStringList{QStringLiteral("Straße 1"),
                                                QStringLiteral("Strasse 2")};
    }
    // The first line is selected and shows its text; the caption names the
    // file without the changed mark.
    void listOrder()
    {
        QFETCH(QStringList, vNames);
        QFETCH(QStringList, vListed);
        Entries v;
        for (const QString& s : vNames)
            v.append({s, QStringLiteral("Text von ") + s});
        f.OpenPlain(v);
        QCOMPARE(f.Lines(), vListed);
        QCOMPARE(f.Selected(), 0);
        QCOMPARE(f.Box(), QStringLiteral("Text von ") + vListed.first());
        QCOMPARE(f.W().windowTitle(), qbx::AppTitle + QStringLiteral(" - ") + f.DataPath());
        QVERIFY(!f.W().Changed());
        QVERIFY(!f.W().mFile_Save->isEnabled());
        QVERIFY(f.Messages().isEmpty());
    }

    // Letters typed in the list jump as the list sorts: umlauts with their
    // base letters, ß as ss, case ignored. The jump starts below the last
    // line, so it goes round to the top. Letters typed in quick succession
    // make one prefix, after a pause a letter starts afresh, and the same
    // letter again goes on to the next line beginning with it.
    void letterJump_data()
    {
        QTest::addColumn<QString>("sTyped");
        QTest::addColumn<bool>("fQuick");
        QTest::addColumn<QString>("sJumpedTo");
        QTest::newRow("o reaches Ö") << "o" << true << QStringLiteral("Öffnungszeiten");
        QTest::newRow("ö reaches Ö")
            << QStringLiteral("ö") << true << QStringLiteral("Öffnungszeiten");
        QTest::newRow("a reaches Ä") << "a" << true << QStringLiteral("Ärger");
        QTest::newRow("capital letters") << "ARZ" << true << QStringLiteral("Arzt");
        QTest::newRow("several letters") << "op" << true << QStringLiteral("Oper");
        QTest::newRow("several letters, umlaut typed")
            << QStringLiteral("üb") << true << QStringLiteral("Übung");
        QTest::newRow("ss reaches ß") << "strass" << true << QStringLiteral("Straße 1");
        QTest::newRow("ß reaches ss")
            << QStringLiteral("schloß") << true << QStringLiteral("Schloss");
        QTest::newRow("ß and ss alike, the digit decides")
            << "strasse 2" << true << QStringLiteral("Strasse 2");
        QTest::newRow("same letter goes on") << "oo" << true << QStringLiteral("Oper");
        QTest::newRow("same letter three times") << "ooo" << true << QStringLiteral("Ost");
        QTest::newRow("letter after a pause") << "op" << false << QStringLiteral("Post");
        QTest::newRow("no line begins so") << "x" << true << QStringLiteral("Zebra");
    }
    void letterJump()
    {
        QFETCH(QString, sTyped);
        QFETCH(bool, fQuick);
        QFETCH(QString, sJumpedTo);
        const QStringList vNames{QStringLiteral("Arzt"),           QStringLiteral("Ärger"),
                                 QStringLiteral("Bank"),           QStringLiteral("Oper"),
                                 QStringLiteral("Öffnungszeiten"), QStringLiteral("Ost"),
                                 QStringLiteral("Post"),           QStringLiteral("Schloss"),
                                 QStringLiteral("Straße 1"),       QStringLiteral("Strasse 2"),
                                 QStringLiteral("Übung"),          QStringLiteral("Zebra")};
        Entries v;
        for (const QString& sName : vNames)
            v.append({sName, QStringLiteral("Text von ") + sName});
        f.OpenPlain(v);
        QVERIFY(f.ShowActive());
        cuSectionList* pList = f.W().lstSections;
        pList->SetListIndex(pList->ListCount() - 1);
        QCOMPARE(pList->List(pList->ListIndex()), QStringLiteral("Zebra"));
        pList->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), pList);

        // The interval stands in for the typist's speed: every letter within
        // it, or every letter after a pause.
        const int lInterval = QApplication::keyboardInputInterval();
        QApplication::setKeyboardInputInterval(fQuick ? 24 * 3600 * 1000 : 0);
        // Key by key with its text; QTest::keyClicks takes ASCII only.
        for (const QChar c : sTyped)
            QTest::sendKeyEvent(QTest::Click, pList, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
        QApplication::setKeyboardInputInterval(lInterval);

        QCOMPARE(pList->List(pList->ListIndex()), sJumpedTo);
        QCOMPARE(f.Box(), QStringLiteral("Text von ") + sJumpedTo);
        QCOMPARE(QApplication::focusWidget(), pList);
    }

    void plainDataFileStartsInPlainTextMode()
    {
        f.OpenPlain({{"Eins", "1"}});
        QVERIFY(f.W().PlainText());
        f.OpenEnciphered({{"Eins", "1"}});
        QVERIFY(!f.W().PlainText());
    }

    // Leaving the text box for another line writes the text back; square
    // brackets refuse it: message 133, braces in the box, the same line
    // selected, the entry unchanged, the focus back in the text box.
    void writeBackOnLeavingTheTextBox_data()
    {
        QTest::addColumn<QString>("sTyped");
        QTest::addColumn<bool>("fRefused");
        QTest::newRow("plain text") << " und mehr" << false;
        QTest::newRow("square brackets") << " a[b]" << true;
    }
    void writeBackOnLeavingTheTextBox()
    {
        QFETCH(QString, sTyped);
        QFETCH(bool, fRefused);
        f.OpenPlain({{"A", "Alpha"}, {"B", "Beta"}});
        QVERIFY(f.ShowActive());
        f.W().Text1->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), f.W().Text1);
        f.Type(sTyped);
        QVERIFY(f.W().TextChanged());
        QCOMPARE(f.W().windowTitle(), f.Caption(true));

        ClickLine(1);
        QCoreApplication::processEvents();
        if (fRefused) {
            QCOMPARE(f.Messages(), QStringList{f.Msg(133)});
            QCOMPARE(f.Box(), QStringLiteral("Alpha a{b}"));
            QCOMPARE(f.Selected(), 0);
            QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), QStringLiteral("Alpha"));
            QTRY_COMPARE(QApplication::focusWidget(), f.W().Text1);
            QVERIFY(f.W().TextChanged());
        } else {
            QVERIFY(f.Messages().isEmpty());
            QCOMPARE(f.Selected(), 1);
            QCOMPARE(f.Box(), QStringLiteral("Beta"));
            QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), "Alpha" + sTyped);
            // The click chose a line: the arrows walk on from there.
            QTRY_COMPARE(QApplication::focusWidget(), f.W().lstSections);
            QVERIFY(!f.W().TextChanged());
        }
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
    }

    // A command that writes back first is not carried out when the write-back
    // is refused.
    void refusedWriteBackStopsCommand()
    {
        f.OpenPlain({{"A", "Alpha"}});
        f.Type(QStringLiteral("]"));
        Modal().vInputAnswers.enqueue(QStringLiteral("Neu"));
        f.W().mEdit_New->trigger();
        QCOMPARE(f.Messages(), QStringList{f.Msg(133)});
        QVERIFY(Modal().CallsOf(QStringLiteral("InputBox")).isEmpty());
        QCOMPARE(f.Lines(), QStringList{"A"});
        QCOMPARE(f.Box(), QStringLiteral("Alpha}"));
    }

    // A change of case is a change; it survives selecting another entry.
    void caseOnlyEditIsStored()
    {
        f.OpenPlain({{"A", "abc"}, {"B", "x"}});
        f.W().Text1->selectAll();
        QTest::keyClicks(f.W().Text1, QStringLiteral("ABC"));
        QVERIFY(f.W().Text1_Validate());
        f.W().lstSections->SetListIndex(1);
        f.W().lstSections->SetListIndex(0);
        QCOMPARE(f.Box(), QStringLiteral("ABC"));
        QCOMPARE(f.Sections().Item(QStringLiteral("a")).Value(), QStringLiteral("ABC"));
    }

    // Entry texts hold CR LF; the text box shows line breaks; a text that was
    // only shown and taken back is no change, also with unusual characters.
    void lineEnds_data()
    {
        QTest::addColumn<QString>("sValue");
        QTest::addColumn<QString>("sShown");
        QTest::newRow("CR LF") << "eins\r\nzwei\r\n\r\ndrei"
                               << "eins\nzwei\n\ndrei";
        QTest::newRow("no-break space and tab")
            << QStringLiteral("a\u00A0b\tc\r\nd") << QStringLiteral("a\u00A0b\tc\nd");
        QTest::newRow("empty") << ""
                               << "";
    }
    void lineEnds()
    {
        QFETCH(QString, sValue);
        QFETCH(QString, sShown);
        f.OpenPlain({{"A", "x"}});
        f.Sections().Item(QStringLiteral("A")).SetValue(sValue);
        f.W().lstSections->SetListIndex(0);
        QCOMPARE(f.W().Text1->document()->toRawText().replace(QChar::ParagraphSeparator, '\n'),
                 sShown);
        QVERIFY(f.W().Text1_Validate());
        QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), sValue);
        QVERIFY(!f.W().Changed());

        f.W().Text1->moveCursor(QTextCursor::End);
        QTest::keyClick(f.W().Text1, Qt::Key_Return);
        f.Type(QStringLiteral("ende"));
        QVERIFY(f.W().Text1_Validate());
        QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(),
                 sValue + QStringLiteral("\r\nende"));
    }

    // Esc after an edit asks message 120: Yes takes the entry's text back,
    // No keeps the typing; the changed mark stays either way.
    void undo_data()
    {
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<QString>("sBox");
        QTest::newRow("yes") << int(tmfw::IdYes) << "Alpha";
        QTest::newRow("no") << int(tmfw::IdNo) << "Alpha!";
    }
    void undo()
    {
        QFETCH(int, lAnswer);
        QFETCH(QString, sBox);
        f.OpenPlain({{"A", "Alpha"}});
        QTest::keyClick(f.W().Text1, Qt::Key_Escape);
        QVERIFY(f.Messages().isEmpty());

        f.Type(QStringLiteral("!"));
        QVERIFY(f.W().mEdit_Undo->isEnabled());
        Modal().vMessageAnswers.enqueue(lAnswer);
        QTest::keyClick(f.W().Text1, Qt::Key_Escape);
        QCOMPARE(f.Messages(), QStringList{f.Msg(120)});
        QCOMPARE(Modal().vCalls.last().lStyle, 36);
        QCOMPARE(f.Box(), sBox);
        QCOMPARE(f.W().TextChanged(), lAnswer == tmfw::IdNo);
        QCOMPARE(f.W().mEdit_Undo->isEnabled(), lAnswer == tmfw::IdNo);
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
        QVERIFY(f.W().mFile_Save->isEnabled());
        QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), QStringLiteral("Alpha"));
    }

    // The search window works on this window: it walks the list in its
    // sorted order and marks exactly the found characters in the text box,
    // after line breaks too.
    void searchMarksTheFoundPlace()
    {
        f.OpenPlain({{"Zebra", "eins\r\nzwei drei"}, {QStringLiteral("Ärger"), "nichts"}});
        f.W().mExtras_Find->trigger();
        auto* pFind = f.W().findChild<frmFind*>();
        QVERIFY(pFind);
        QVERIFY(pFind->isVisible());
        pFind->txtFind->setText(QStringLiteral("DREI"));
        pFind->cmdSearch->click();
        QCOMPARE(f.Lines().at(f.Selected()), QStringLiteral("Zebra"));
        QCOMPARE(f.W().Text1->textCursor().selectedText(), QStringLiteral("drei"));
        pFind->close();
    }

    // Cut, copy and delete follow the selection in the text box; paste needs
    // text on the clipboard and the focus in the text box.
    void editMenuEnabling()
    {
        f.OpenPlain({{"A", "Alpha Beta"}});
        QVERIFY(f.ShowActive());
        QGuiApplication::clipboard()->clear();
        f.W().Text1->setFocus();
        f.W().Text1->moveCursor(QTextCursor::Start);
        f.W().SetEditMenu();
        QVERIFY(!f.W().mEdit_Cut->isEnabled());
        QVERIFY(!f.W().mEdit_Copy->isEnabled());
        QVERIFY(!f.W().mEdit_Delete->isEnabled());
        QVERIFY(!f.W().mEdit_Paste->isEnabled());

        f.W().Text1->moveCursor(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        QTest::mouseRelease(f.W().Text1->viewport(), Qt::LeftButton, {}, QPoint(400, 400));
        QVERIFY(f.W().mEdit_Cut->isEnabled());
        QVERIFY(f.W().mEdit_Copy->isEnabled());
        QVERIFY(f.W().mEdit_Delete->isEnabled());

        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        f.W().SetEditMenu();
        QVERIFY(f.W().mEdit_Paste->isEnabled());
        f.W().lstSections->setFocus();
        f.W().SetEditMenu();
        QVERIFY(!f.W().mEdit_Paste->isEnabled());
        QGuiApplication::clipboard()->clear();
    }

    // The clipboard commands work on the text box and count as edits; with
    // nothing selected or nothing on the clipboard they change nothing.
    void clipboardCommands()
    {
        f.OpenPlain({{"A", "Alpha Beta"}});
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        f.W().Text1->moveCursor(QTextCursor::Start);
        Choose(f.W().mEdit_Cut);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));
        QCOMPARE(f.Box(), QStringLiteral("Alpha Beta"));
        QVERIFY(!f.W().Changed());

        f.W().Text1->moveCursor(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        Choose(f.W().mEdit_Cut);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Alpha"));
        QCOMPARE(f.Box(), QStringLiteral(" Beta"));
        QVERIFY(f.W().Changed());

        f.W().Text1->moveCursor(QTextCursor::End);
        Choose(f.W().mEdit_Paste);
        QCOMPARE(f.Box(), QStringLiteral(" BetaAlpha"));

        QGuiApplication::clipboard()->clear();
        Choose(f.W().mEdit_Paste);
        QCOMPARE(f.Box(), QStringLiteral(" BetaAlpha"));

        f.W().Text1->moveCursor(QTextCursor::Start);
        f.W().Text1->moveCursor(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        Choose(f.W().mEdit_Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" "));
        Choose(f.W().mEdit_Delete);
        QCOMPARE(f.Box(), QStringLiteral("BetaAlpha"));
        QVERIFY(f.W().Text1_Validate());
        QCOMPARE(f.Sections().Item(QStringLiteral("A")).Value(), QStringLiteral("BetaAlpha"));
        QGuiApplication::clipboard()->clear();
    }
};

QBX_TEST_MAIN(TestMainList)
#include "tst_mainlist.moc"
