// The main window driven from the keyboard: the standard keys of the menu
// items (pressed as real key events in the focused control), and the question
// before the notes are written as plain text.
#include "MainWindowFixture.h"

#include "cuFilterEdit.h"
#include "cuFwInit.h"
#include "frmFind.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace uitest;

namespace {

const Entries Notes = {
    {"Bank", "IBAN DE00 1234"}, {"Arzt", "Dienstag 9 Uhr"}, {"Einkauf", "Brot, Milch"}};

QString PlainTextQuestion()
{
    return QStringLiteral("Die Klartextdatei enthält alle Einträge unverschlüsselt. Jeder, der die "
                          "Datei lesen kann, kann alle Ihre Notizen lesen.\r\n\r\nMöchten Sie die "
                          "Daten trotzdem im Klartext speichern?");
}

} // namespace

class TestMainKeys : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    QWidget* FocusTarget(const QString& sFocus)
    {
        if (sFocus == QLatin1String("list"))
            return f.W().lstSections;
        if (sFocus == QLatin1String("text"))
            return f.W().Text1;
        if (sFocus == QLatin1String("search"))
            return OpenSearch()->txtFind;
        return f.W().txtFilter;
    }

    // The search window as F3 opens it, active.
    frmFind* OpenSearch()
    {
        f.W().mExtras_Find->trigger();
        frmFind* p = f.W().findChild<frmFind*>();
        if (p) {
            p->activateWindow();
            if (!QTest::qWaitForWindowActive(p))
                return nullptr;
        }
        return p;
    }

    // Focuses the control as the user does and presses the key there.
    void Press(const QString& sFocus, Qt::Key eKey, Qt::KeyboardModifiers eMods)
    {
        QWidget* p = FocusTarget(sFocus);
        p->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), p);
        QTest::keyClick(p, eKey, eMods);
    }

private slots:
    void cleanup() { f.Release(); }

    // Each key stands beside its item; the captions keep their texts.
    void keysBesideCaptions_data()
    {
        QTest::addColumn<QString>("sItem");
        QTest::addColumn<QString>("sCaption");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("open") << "mFile_Open" << QStringLiteral("&Öffnen")
                              << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("save") << "mFile_Save"
                              << "&Speichern" << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("save as") << "mFile_SaveAs"
                                 << "Speichern &unter ..."
                                 << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        QTest::newRow("quit") << "mFile_Quit"
                              << "&Beenden" << QKeySequence(Qt::CTRL | Qt::Key_Q);
        QTest::newRow("new entry") << "mEdit_New"
                                   << "Eintrag &erstellen" << QKeySequence(Qt::CTRL | Qt::Key_N);
        QTest::newRow("rename") << "mEdit_EditSubject" << QStringLiteral("&Betreffzeile ändern")
                                << QKeySequence(Qt::Key_F2);
        QTest::newRow("delete entry") << "mEdit_DeleteSubject" << QStringLiteral("Eintrag &löschen")
                                      << QKeySequence(Qt::CTRL | Qt::Key_Delete);
        QTest::newRow("search") << "mExtras_Find"
                                << "&Suchen" << QKeySequence(Qt::Key_F3);
        QTest::newRow("help") << "mHelp_Help"
                              << "&Hilfe" << QKeySequence(Qt::Key_F1);
        QTest::newRow("filter") << "actFilter"
                                << "Filtern" << QKeySequence(Qt::CTRL | Qt::Key_F);
    }
    void keysBesideCaptions()
    {
        QFETCH(QString, sItem);
        QFETCH(QString, sCaption);
        QFETCH(QKeySequence, key);
        f.OpenPlain(Notes);
        auto* p = f.W().findChild<QAction*>(sItem);
        QVERIFY(p);
        QCOMPARE(p->text(), sCaption);
        QCOMPARE(p->shortcut(), key);
        // No other action of the window answers the same key.
        int n = 0;
        for (QAction* pOther : f.W().findChildren<QAction*>())
            n += pOther->shortcut() == key ? 1 : 0;
        QCOMPARE(n, 1);
    }

    // A key runs its command from whichever control has the focus, as the
    // menu item would: the dialog of that command is the first thing shown.
    void keyRunsItsCommand_data()
    {
        QTest::addColumn<QString>("sFocus");
        QTest::addColumn<int>("eKey");
        QTest::addColumn<int>("eMods");
        QTest::addColumn<QString>("sKind");
        QTest::addColumn<QString>("sText");
        struct Key
        {
            const char* szName;
            Qt::Key eKey;
            Qt::KeyboardModifiers eMods;
            QString sKind;
            QString sText;
        };
        const QString sRename = fwGetMsg(128) + QStringLiteral("\r\n") + fwGetMsg(129);
        const Key vKeys[] = {
            {"Strg+O", Qt::Key_O, Qt::ControlModifier, "FileDialog", fwGetMsg(142)},
            {"Strg+Umschalt+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "FileDialog",
             fwGetMsg(140)},
            {"Strg+N", Qt::Key_N, Qt::ControlModifier, "InputBox", fwGetMsg(132)},
            {"F2", Qt::Key_F2, Qt::NoModifier, "InputBox", sRename},
            {"Strg+Entf", Qt::Key_Delete, Qt::ControlModifier, "MessageBox",
             fwGetMsg(121, {QStringLiteral("Arzt")})},
        };
        for (const Key& k : vKeys)
            for (const char* szFocus : {"list", "text", "filter", "search"})
                QTest::addRow("%s in %s", k.szName, szFocus)
                    << QString::fromLatin1(szFocus) << int(k.eKey) << int(k.eMods) << k.sKind
                    << k.sText;
    }
    void keyRunsItsCommand()
    {
        QFETCH(QString, sFocus);
        QFETCH(int, eKey);
        QFETCH(int, eMods);
        QFETCH(QString, sKind);
        QFETCH(QString, sText);
        // Saving under a new name asks for a password first in plain-text
        // mode; the other commands need no key derivation.
        if (Qt::KeyboardModifiers(eMods) & Qt::ShiftModifier)
            f.OpenEnciphered(Notes);
        else
            f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        Modal().vCalls.clear();
        Press(sFocus, Qt::Key(eKey), Qt::KeyboardModifiers(eMods));
        QVERIFY2(!Modal().vCalls.isEmpty(), "the key ran nothing");
        QCOMPARE(Modal().vCalls.first().sKind, sKind);
        QCOMPARE(Modal().vCalls.first().sText, sText);
        // Cancelled or answered with the default: nothing changed.
        QCOMPARE(f.Lines(), (QStringList{"Arzt", "Bank", "Einkauf"}));
        QVERIFY(!f.W().Changed());
    }

    // Strg+S is "&Speichern": nothing happens while the item is disabled, and
    // the text typed last is written back before the file is written.
    void saveKey()
    {
        f.OpenEnciphered(Notes);
        QVERIFY(f.ShowActive());
        const QByteArray before = ReadBytes(f.DataPath());
        QVERIFY(!f.W().mFile_Save->isEnabled());
        Press(QStringLiteral("text"), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadBytes(f.DataPath()), before);

        f.Type(QStringLiteral(" neu"));
        QVERIFY(f.W().mFile_Save->isEnabled());
        QTest::keyClick(f.W().Text1, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(ReadBytes(f.DataPath()) != before);
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
        const Entries v = ReadEntries(f.DataPath(), Password);
        QVERIFY(
            v.contains(qMakePair(QStringLiteral("Arzt"), QStringLiteral("Dienstag 9 Uhr neu"))));
    }

    // Strg+Q is "&Beenden": with changes it asks message 136 first.
    void quitKey_data()
    {
        QTest::addColumn<bool>("fChanged");
        QTest::newRow("unchanged") << false;
        QTest::newRow("changed, cancelled") << true;
    }
    void quitKey()
    {
        QFETCH(bool, fChanged);
        f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        if (fChanged) {
            f.Type(QStringLiteral("x"));
            Modal().vMessageAnswers.enqueue(tmfw::IdCancel);
        }
        Modal().vCalls.clear();
        Press(QStringLiteral("list"), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(f.Messages(), fChanged ? QStringList{f.Msg(136)} : QStringList{});
        QCOMPARE(f.W().isVisible(), fChanged);
    }

    // F3 opens the search window after the pending edit was written back.
    void findKey()
    {
        f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        f.Type(QStringLiteral("!"));
        QTest::keyClick(f.W().Text1, Qt::Key_F3);
        QCOMPARE(f.W().findChildren<frmFind*>().size(), 1);
        QCOMPARE(f.Sections().Item(QStringLiteral("Arzt")).Value(),
                 QStringLiteral("Dienstag 9 Uhr!"));
    }

    // The search command brings the open search window to the front, active
    // with the focus in its field, instead of opening another one; once it
    // is closed, the command opens a new one.
    void searchWindowComesToTheFront_data()
    {
        QTest::addColumn<QString>("sHow");
        QTest::newRow("F3 in the list") << "list";
        QTest::newRow("F3 in the search window") << "search";
        QTest::newRow("Extras > Suchen") << "menu";
        QTest::newRow("Suchen in the list's menu") << "cList";
    }
    void searchWindowComesToTheFront()
    {
        QFETCH(QString, sHow);
        f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        QPointer<frmFind> pFind = OpenSearch();
        QVERIFY(pFind);
        QTest::keyClicks(pFind->txtFind, QStringLiteral("bank"));
        if (sHow == QLatin1String("search")) {
            pFind->cmdCancel->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), pFind->cmdCancel);
            QTest::keyClick(pFind->cmdCancel, Qt::Key_F3);
        } else {
            QVERIFY(f.ShowActive());
            if (sHow == QLatin1String("list"))
                Press(QStringLiteral("list"), Qt::Key_F3, Qt::NoModifier);
            else
                (sHow == QLatin1String("menu") ? f.W().mExtras_Find : f.W().cList_Find)->trigger();
        }
        QCOMPARE(f.W().findChildren<frmFind*>(), QList<frmFind*>{pFind});
        QVERIFY(pFind->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), pFind.data());
        QTRY_COMPARE(QApplication::focusWidget(), pFind->txtFind);
        QCOMPARE(pFind->txtFind->text(), QStringLiteral("bank"));

        pFind->cmdCancel->click();
        QTRY_VERIFY(pFind.isNull());
        QVERIFY(f.ShowActive());
        Press(QStringLiteral("list"), Qt::Key_F3, Qt::NoModifier);
        const QList<frmFind*> vAfter = f.W().findChildren<frmFind*>();
        QCOMPARE(vAfter.size(), 1);
        QVERIFY(vAfter.first()->isVisible());
        QVERIFY(vAfter.first()->txtFind->text().isEmpty());
    }

    // Strg+L locks from the search window too, and the lock closes it.
    void lockKeyInTheSearchWindow()
    {
        f.OpenEnciphered(Notes);
        QVERIFY(f.ShowActive());
        QPointer<frmFind> pFind = OpenSearch();
        QVERIFY(pFind);
        QTest::keyClick(pFind->txtFind, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(f.W().Locked());
        QTRY_VERIFY(pFind.isNull());
    }

    // Strg+F from the search window goes to the quick filter of the main window.
    void filterKeyInTheSearchWindow()
    {
        f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        frmFind* pFind = OpenSearch();
        QVERIFY(pFind);
        QTest::keyClick(pFind->txtFind, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::activeWindow(), &f.W());
        QTRY_COMPARE(QApplication::focusWidget(), f.W().txtFilter);
    }

    // The search field keeps its own editing keys: they edit the field and
    // the clipboard, never the note or the entries.
    void searchFieldKeepsItsEditingKeys()
    {
        f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        frmFind* pFind = OpenSearch();
        QVERIFY(pFind);
        QLineEdit* pField = pFind->txtFind;
        const QString sBox = f.Box();
        QTest::keyClicks(pField, QStringLiteral("Bank Arzt"));

        QTest::keyClick(pField, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(pField->selectedText(), QStringLiteral("Bank Arzt"));
        QTest::keyClick(pField, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Bank Arzt"));
        QCOMPARE(pField->text(), QStringLiteral("Bank Arzt"));
        QTest::keyClick(pField, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(pField->text(), QString());
        QTest::keyClick(pField, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pField->text(), QStringLiteral("Bank Arzt"));
        QTest::keyClick(pField, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pField->text(), QString());

        QCOMPARE(f.Box(), sBox);
        QCOMPARE(f.Lines(), (QStringList{"Arzt", "Bank", "Einkauf"}));
        QVERIFY(!f.W().Changed());
        QVERIFY(f.Messages().isEmpty());
        QGuiApplication::clipboard()->clear();
    }

    // F1 opens the manual.
    void helpKey()
    {
        f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        const QString sHelp = f.Path(QStringLiteral("hilfe.html"));
        QVERIFY(WriteBytes(sHelp,
                           "<html><head><title>Tastenhilfe</title></head><body>x</body></html>"));
        const QString sBefore = cuFwInit::HelpFile();
        cuFwInit::SetHelpFile(sHelp);
        Press(QStringLiteral("list"), Qt::Key_F1, Qt::NoModifier);
        cuFwInit::SetHelpFile(sBefore);
        bool fShown = false;
        for (QWidget* p : QApplication::topLevelWidgets())
            fShown |= p->windowTitle() == QStringLiteral("Tastenhilfe") && p->isVisible();
        QVERIFY(fShown);
        QVERIFY(f.W().close());
    }

    // "Im Klartext speichern" asks first; only "Ja" goes on to the file
    // dialog and writes. Nein is the default (an unanswered box gives it).
    void plainTextExportAsks_data()
    {
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<bool>("fWritten");
        QTest::newRow("Ja") << int(tmfw::IdYes) << true;
        QTest::newRow("Nein") << int(tmfw::IdNo) << false;
        QTest::newRow("default") << 0 << false;
    }
    void plainTextExportAsks()
    {
        QFETCH(int, lAnswer);
        QFETCH(bool, fWritten);
        f.OpenPlain(Notes);
        const QString sExport = f.Path(QStringLiteral("export.txt"));
        if (lAnswer)
            Modal().vMessageAnswers.enqueue(lAnswer);
        Modal().vFileAnswers.enqueue(sExport);
        f.W().mFile_SaveUncrypted->trigger();
        const QList<ScriptedModal::Call> vBoxes = Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(vBoxes.size(), 1);
        QCOMPARE(vBoxes.first().sText, PlainTextQuestion());
        QCOMPARE(vBoxes.first().sTitle, qbx::AppTitle);
        QCOMPARE(vBoxes.first().lStyle,
                 tmfw::MbYesNo | tmfw::MbIconExclamation | tmfw::MbDefButton2);
        QCOMPARE(Modal().CallsOf(QStringLiteral("FileDialog")).size(), fWritten ? 1 : 0);
        QCOMPARE(QFile::exists(sExport), fWritten);
        if (fWritten)
            QVERIFY(ReadBytes(sExport).contains("IBAN DE00 1234"));
        QVERIFY(!f.W().Changed());
    }
};

QBX_TEST_MAIN(TestMainKeys)
#include "tst_mainkeys.moc"
