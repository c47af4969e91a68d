// The main window for keyboard and screen-reader users: the German names a
// screen reader speaks, labels tied to their fields, one access key per item
// and menu, Strg+Y for redo, the seconds of the options in the singular, and
// the unlock view that shows the whole path of the data file.
#include "MainWindowFixture.h"

#include "cuFilterEdit.h"
#include "cuPasswordEdit.h"
#include "cuUnlockView.h"
#include "frmFind.h"
#include "frmOptions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace uitest;

namespace {

// The access key of a caption ("&Datei" → 'd'), or a null character; "&&"
// is a literal ampersand.
QChar AccessKey(const QString& sCaption)
{
    for (qsizetype i = 0; i + 1 < sCaption.size(); ++i) {
        if (sCaption.at(i) != QLatin1Char('&'))
            continue;
        if (sCaption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return sCaption.at(i + 1).toLower();
    }
    return QChar();
}

QString Plain(QString s)
{
    return s.remove(QChar(0x200B));
}

} // namespace

class TestMainAccess : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    // The items a menu shows (separators and hidden items aside).
    static QList<QAction*> Shown(const QList<QAction*>& v)
    {
        QList<QAction*> vShown;
        for (QAction* p : v)
            if (!p->isSeparator() && p->isVisible())
                vShown << p;
        return vShown;
    }

private slots:
    void init() { Modal().Reset(); }
    void cleanup() { f.Release(); }

    // Every control without a visible label of its own has a German name.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("sControl");
        QTest::addColumn<QString>("sName");
        QTest::newRow("list") << "lstSections"
                              << "Betreffliste";
        QTest::newRow("text box") << "Text1"
                                  << "Text des Eintrags";
        QTest::newRow("filter") << "txtFilter"
                                << "Filter der Betreffliste";
        QTest::newRow("search field") << "txtFind"
                                      << "Suchen nach";
        QTest::newRow("password field of the unlock view") << "txtPW"
                                                           << "Kennwort";
    }
    void accessibleNames()
    {
        QFETCH(QString, sControl);
        QFETCH(QString, sName);
        f.OpenEnciphered({{"A", "alpha"}});
        frmMain& w = f.W();
        QWidget* p = nullptr;
        if (sControl == "txtFind") {
            w.mExtras_Find->trigger();
            auto* pFind = w.findChild<frmFind*>();
            QVERIFY(pFind);
            p = pFind->txtFind;
            // Its label is tied to it, for the screen reader's "label for".
            QCOMPARE(pFind->Label1->buddy(), p);
        } else if (sControl == "txtPW") {
            QVERIFY(w.Lock());
            p = w.UnlockView()->txtPW;
        } else {
            p = w.findChild<QWidget*>(sControl);
        }
        QVERIFY(p);
        QCOMPARE(p->accessibleName(), sName);
    }

    // The three items that lacked an access key have one now.
    void itemsHaveAccessKeys_data()
    {
        QTest::addColumn<QString>("sItem");
        QTest::addColumn<QString>("sCaption");
        QTest::newRow("font menu") << "mView_Font"
                                   << "&Schriftart";
        QTest::newRow("tray option") << "mExtras_Options_Tray"
                                     << "Beim &Minimieren in den Infobereich verschieben";
        QTest::newRow("quit from the tray") << "cTray_Quit"
                                            << "Quillbox! &beenden";
    }
    void itemsHaveAccessKeys()
    {
        QFETCH(QString, sItem);
        QFETCH(QString, sCaption);
        f.OpenPlain({{"A", "alpha"}});
        QString sText;
        if (auto* pMenu = f.W().findChild<QMenu*>(sItem))
            sText = pMenu->title();
        else if (auto* pAction = f.W().findChild<QAction*>(sItem))
            sText = pAction->text();
        else
            QFAIL("no such item");
        QCOMPARE(sText, sCaption);
    }

    // Within the menu bar and within each menu, every item shown has an
    // access key, and no key stands twice: Alt and the letter always choose
    // one item at once. The edit menu's designed captions share two letters
    // (the clipboard's "&Löschen"/"&Einfügen" and the entry commands); only
    // those may stand twice there.
    void noAccessKeyTwice_data()
    {
        QTest::addColumn<QString>("sMenu");
        QTest::addColumn<QString>("sDesignedTwice");
        for (const char* sz : {"(menu bar)", "mFile", "mView", "mView_Font", "mExtras",
                               "mExtras_Options", "mHelp", "cList", "cTray"})
            QTest::newRow(sz) << sz << QString();
        QTest::newRow("mEdit") << "mEdit" << QStringLiteral("LE");
    }
    void noAccessKeyTwice()
    {
        QFETCH(QString, sMenu);
        QFETCH(QString, sDesignedTwice);
        f.OpenPlain({{"A", "alpha"}});
        frmMain& w = f.W();
        // The recent files are shown too, numbered.
        for (int i = 1; i <= 3; ++i) {
            const QString sPath = f.Path(QStringLiteral("datei%1.qbx").arg(i));
            QVERIFY(WriteBytes(sPath, PlainForm({{"X", "x"}})));
            TheAppEx().RecentFiles().Add(sPath);
        }
        TheAppEx().RecentFiles().Refresh();
        QList<QAction*> vItems;
        if (sMenu == "(menu bar)") {
            vItems = w.menuBar()->actions();
        } else {
            auto* pMenu = w.findChild<QMenu*>(sMenu);
            QVERIFY(pMenu);
            emit pMenu->aboutToShow();
            vItems = pMenu->actions();
        }
        vItems = Shown(vItems);
        QVERIFY(!vItems.isEmpty());
        QHash<QChar, QString> vTaken;
        for (const QAction* p : std::as_const(vItems)) {
            const QChar c = AccessKey(p->text());
            // The recent files past the tenth have no digit left.
            if (c.isNull() && (p->objectName() == QLatin1String("mFile_Recent_11") ||
                               p->objectName() == QLatin1String("mFile_Recent_12")))
                continue;
            QVERIFY2(!c.isNull(), qPrintable(QStringLiteral("no access key: ") + p->text()));
            if (vTaken.contains(c) && sDesignedTwice.contains(c.toUpper()))
                continue;
            QVERIFY2(!vTaken.contains(c), qPrintable(QStringLiteral("'%1' in \"%2\" and \"%3\"")
                                                         .arg(c, vTaken.value(c), p->text())));
            vTaken.insert(c, p->text());
        }
        for (int i = 1; i <= 3; ++i)
            TheAppEx().RecentFiles().Remove(1);
        TheAppEx().RecentFiles().Refresh();
    }

    // Strg+Y redoes what Strg+Z undid, as Strg+Umschalt+Z does, in the text
    // box and in the filter field.
    void redoKeys_data()
    {
        QTest::addColumn<QString>("sControl");
        QTest::addColumn<int>("eMods");
        QTest::newRow("text box, Strg+Y") << "Text1" << int(Qt::ControlModifier);
        QTest::newRow("text box, Strg+Umschalt+Z")
            << "Text1" << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("filter, Strg+Y") << "txtFilter" << int(Qt::ControlModifier);
        QTest::newRow("filter, Strg+Umschalt+Z")
            << "txtFilter" << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    void redoKeys()
    {
        QFETCH(QString, sControl);
        QFETCH(int, eMods);
        f.OpenPlain({{"Arzt", "Dienstag"}, {"Bank", "PIN"}});
        QVERIFY(f.ShowActive());
        QWidget* p = f.W().findChild<QWidget*>(sControl);
        QVERIFY(p);
        p->setFocus(Qt::OtherFocusReason);
        const auto text = [p] {
            if (auto* pEdit = qobject_cast<QPlainTextEdit*>(p))
                return pEdit->toPlainText();
            return static_cast<QLineEdit*>(p)->text();
        };
        QTest::keyClick(p, Qt::Key_End, Qt::ControlModifier);
        const QString sBefore = text();
        QTest::keyClicks(p, QStringLiteral("xy"));
        const QString sTyped = text();
        QVERIFY(sTyped != sBefore);
        QTest::keyClick(p, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), sBefore);
        const int lKey = eMods & Qt::ShiftModifier ? Qt::Key_Z : Qt::Key_Y;
        QTest::keyClick(p, Qt::Key(lKey), Qt::KeyboardModifiers(eMods));
        QCOMPARE(text(), sTyped);
    }

    // The seconds of the options read in German number: "1 Sekunde".
    void secondsInTheSingular_data()
    {
        QTest::addColumn<int>("lValue");
        QTest::addColumn<QString>("sShown");
        QTest::newRow("never") << 0 << "nie";
        QTest::newRow("one") << 1 << "1 Sekunde";
        QTest::newRow("two") << 2 << "2 Sekunden";
        QTest::newRow("eleven") << 11 << "11 Sekunden";
        QTest::newRow("back to one") << -1 << "1 Sekunde";
    }
    void secondsInTheSingular()
    {
        QFETCH(int, lValue);
        QFETCH(QString, sShown);
        frmOptions dlg;
        for (QSpinBox* p : {dlg.txtLockAfter, dlg.txtClearClipboard}) {
            if (lValue < 0) {
                p->setValue(30);
                p->setValue(1);
            } else {
                p->setValue(lValue);
            }
            QCOMPARE(p->text(), sShown);
        }
    }

    // The unlock view shows the whole path, however long and whenever it was
    // locked (also while the window was hidden in the notification area): a
    // line break may come after a slash, and nothing is left out.
    void unlockViewShowsTheWholePath_data()
    {
        QTest::addColumn<QString>("sSub");
        QTest::addColumn<int>("lWidth");
        QTest::addColumn<bool>("fHidden");
        const QString sDeep = QStringLiteral(
            "Dokumente/Privat/Versicherungen und Verträge/Zugangsdaten/2026/Sicherung/");
        QTest::newRow("short path, wide window") << QString() << 900 << false;
        QTest::newRow("deep path, wide window") << sDeep << 900 << false;
        QTest::newRow("deep path, narrow window") << sDeep << 420 << false;
        QTest::newRow("deep path, locked while hidden") << sDeep << 700 << true;
    }
    void unlockViewShowsTheWholePath()
    {
        QFETCH(QString, sSub);
        QFETCH(int, lWidth);
        QFETCH(bool, fHidden);
        f.OpenEnciphered({{"A", "alpha"}});
        frmMain& w = f.W();
        if (!sSub.isEmpty()) {
            // A copy in a deep folder, as a user keeps one, opened instead.
            const QString sDeep = f.Path(sSub + QStringLiteral("notizen.qbx"));
            QVERIFY(QDir().mkpath(QFileInfo(sDeep).path()));
            QVERIFY(QFile::copy(f.DataPath(), sDeep));
            ScriptPassword(Password);
            w.OpenHandedOver(sDeep);
            QCOMPARE(App()->DataFilename(), sDeep);
        }
        w.resize(lWidth, 480);
        if (!fHidden)
            QVERIFY(f.ShowActive());
        const QString sPath = App()->DataFilename();
        QVERIFY(w.Lock());
        if (fHidden)
            QVERIFY(f.ShowActive());
        QCoreApplication::processEvents();
        cuUnlockView* pView = w.UnlockView();
        QLabel* pPath = pView->lblPath;
        QCOMPARE(Plain(pPath->text()), sPath);
        QCOMPARE(pPath->toolTip(), sPath);
        QCOMPARE(pPath->accessibleName(), sPath);
        QVERIFY(!pPath->text().contains(QChar(0x2026)));
        // Every line of it fits the label, and the label the window.
        QVERIFY(pPath->width() > 0);
        QVERIFY2(pPath->height() >= pPath->heightForWidth(pPath->width()),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(pPath->height())
                                .arg(pPath->heightForWidth(pPath->width()))));
        QVERIFY(w.rect().contains(QRect(pPath->mapTo(&w, QPoint()), pPath->size())));
    }

    // The path as the view shows it: a break allowed after every slash, the
    // characters unchanged.
    void wrappablePath_data()
    {
        QTest::addColumn<QString>("sPath");
        QTest::addColumn<int>("nBreaks");
        QTest::newRow("home") << "/home/anna/notizen.qbx" << 3;
        QTest::newRow("no slash") << "notizen.qbx" << 0;
        QTest::newRow("umlauts") << "/home/jürgen/Büro/Schlüssel.qbx" << 4;
    }
    void wrappablePath()
    {
        QFETCH(QString, sPath);
        QFETCH(int, nBreaks);
        const QString s = cuUnlockView::WrappablePath(sPath);
        QCOMPARE(s.count(QChar(0x200B)), nBreaks);
        QCOMPARE(Plain(s), sPath);
        for (qsizetype i = s.indexOf(QChar(0x200B)); i >= 0; i = s.indexOf(QChar(0x200B), i + 1))
            QCOMPARE(s.at(i - 1), QLatin1Char('/'));
    }

    // "Entsperren" waits for typing: after a wrong password and after a
    // second lock the field is empty and the button off.
    void unlockButtonOffWithAnEmptyField()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        QVERIFY(f.ShowActive());
        frmMain& w = f.W();
        for (int lRound = 1; lRound <= 2; ++lRound) {
            QVERIFY(w.Lock());
            cuUnlockView* pView = w.UnlockView();
            QVERIFY(pView->txtPW->text().isEmpty());
            QVERIFY2(!pView->cmdUnlock->isEnabled(), qPrintable(QString::number(lRound)));
            QTest::keyClicks(pView->txtPW, QStringLiteral("x"));
            QVERIFY(pView->cmdUnlock->isEnabled());
            pView->txtPW->selectAll();
            QTest::keyClicks(pView->txtPW, Password);
            QTest::keyClick(pView->txtPW, Qt::Key_Return);
            QVERIFY(!w.Locked());
        }
    }
};

QBX_TEST_MAIN(TestMainAccess)
#include "tst_mainaccess.moc"
