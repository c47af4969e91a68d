// The lock of the main window and the clipboard guard: locking keeps every
// unsaved change but shows and holds nothing clear, only the password
// unlocks, each trigger locks (idle time, minimising, the screen lock on a
// private D-Bus), closing while locked saves without the password, and a
// copied note leaves the clipboard only while the clipboard still holds it.
#include "MainWindowFixture.h"

#include "PrivateBus.h"

#include "cuAppExRegistry.h"
#include "cuClipboardGuard.h"
#include "cuFilterEdit.h"
#include "cuLockTriggers.h"
#include "cuPasswordEdit.h"
#include "cuScreenLockListener.h"
#include "cuUnlockView.h"
#include "frmFind.h"
#include "frmOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QtTest>

using namespace uitest;
using qbxtest::PrivateBus;

namespace {

// The tests rely on this order and these texts: a list index of 0, 1 or 2 means Bank, Tür or
// Zahnarzt, the clipboard tests take the first four characters of entry 0 ("IBAN"), and the
// selection test needs at least five characters in each text. None of them contains square
// brackets, so a bracket found later was typed by a test.
const Entries Notes = {
    {"Bank", "IBAN DE12 3456\r\nBLZ 100"}, {"Tür", "Code 4711"}, {"Zahnarzt", "Termin Montag"}};

// The clipboard belongs to the application and not to a window, so its content outlives a test
// unless cleanup() clears it.
QClipboard* Clipboard()
{
    return QGuiApplication::clipboard();
}

// Reads the stored value past the window and its settings structure. The default is an invalid
// QVariant, so a value that was never written cannot pass for a stored 0.
QVariant Setting(const QString& sName)
{
    return AppEx()->Registry().GetSetting(QStringLiteral("Security"), sName,
                                          tmfw::HKEY_CURRENT_USER, QVariant());
}

} // namespace

// QtTest runs the private slots as tests, once for each row of the matching _data slot, and calls
// cleanup() after every run. The helpers above the slots are plain methods and do not run by
// themselves. One fixture serves all tests: a test opens its window through it, usually by Open(),
// adjusts the triggers with Settings() where it needs one, and then locks by the key, by Lock() or
// by a trigger. Tests of the guard or the settings alone open no window.
class TestMainLock : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    // Opens the enciphered notes and returns the fixture's window. A test that wants a timer or
    // another trigger calls Settings() afterwards, since the values applied here would replace its
    // own.
    frmMain& Open()
    {
        frmMain& w = f.OpenEnciphered(Notes);
        // A fixed start: no timer of a real setting runs into a test.
        cuSecuritySettings s;
        // Zero means never, for the idle time as well as for the clipboard.
        s.lLockAfterSeconds = 0;
        s.fLockOnScreenLock = true;
        s.fLockOnMinimize = false;
        s.lClearClipboardSeconds = 0;
        w.ApplySecuritySettings(s);
        return w;
    }

    // Applies a whole new set of settings to the open window, so a test switches on just the
    // trigger it is about. What has no parameter here, such as saving on lock, keeps the default
    // of cuSecuritySettings. A window must be open.
    void Settings(int lLockAfter, bool fScreen, bool fMinimize, int lClipboard)
    {
        cuSecuritySettings s;
        s.lLockAfterSeconds = lLockAfter;
        s.fLockOnScreenLock = fScreen;
        s.fLockOnMinimize = fMinimize;
        s.lClearClipboardSeconds = lClipboard;
        f.W().ApplySecuritySettings(s);
    }

    // Goes through the shortcut Ctrl+L and so depends on the menu action being enabled, whereas a
    // direct call of Lock() does not pass through the action.
    void PressLockKey() { QTest::keyClick(&f.W(), Qt::Key_L, Qt::ControlModifier); }

    // Works only while the window is locked. A failed QVERIFY in here leaves just this helper: the
    // test is marked as failed, but its next lines still run.
    void TypeUnlock(const QString& sPW)
    {
        cuPasswordEdit* pField = f.W().UnlockView()->txtPW;
        // The user must be able to type the password without a click, both right after the lock
        // and after a wrong try.
        QVERIFY(pField->hasFocus());
        // A wrong password stays in the field, so the new one has to replace it instead of being
        // added to it.
        pField->selectAll();
        QTest::keyClicks(pField, sPW);
        QTest::keyClick(pField, Qt::Key_Return);
    }

    // Nothing of the notes is shown or held by the window or the document.
    void VerifyLockedView()
    {
        // Called right after a lock. It checks the widgets, the document behind the text box, the
        // application's data and the menu one by one, because each of them could still hold or
        // offer the notes when the others no longer do.
        frmMain& w = f.W();
        QVERIFY(w.Locked());
        QCOMPARE(w.lstSections->ListCount(), 0);
        QVERIFY(w.Text1->toPlainText().isEmpty());
        // An emptied text box is not enough: an undo step would still hold the old text and could
        // bring it back.
        QVERIFY(!w.Text1->document()->isUndoAvailable());
        QVERIFY(!w.Text1->isVisible());
        // The unlock view takes the place of the editor as the central widget. The unlock has to
        // put w.EO back there.
        QCOMPARE(w.centralWidget(), static_cast<QWidget*>(w.UnlockView()));
        QVERIFY(!App()->DataFile());
        QVERIFY(!App()->HasPW());
        QVERIFY(App()->IsLocked());
        // Only quitting and the help remain.
        QVERIFY(w.mFile_Quit->isEnabled());
        QVERIFY(w.mHelp_Info->isEnabled());
        // Every action that would read, change or replace the data must be off, and so must a
        // second lock. The object name in the failure message tells which one was still enabled.
        for (QAction* p : {w.mFile_Save, w.mFile_Open, w.mFile_Lock, w.mEdit_New,
                           w.mEdit_EditSubject, w.mExtras_Find, w.mExtras_EditPW,
                           w.mExtras_Options_Security, w.cTray_Lock, w.mFile_Recent.value(1)})
            QVERIFY2(!p->isEnabled(), qPrintable(p->objectName()));
        QCOMPARE(w.UnlockView()->lblPath->toolTip(), f.DataPath());
    }

private slots:
    // Runs after each data row, also after a failed one. Tests such as the screen lock rows end as
    // soon as the window is locked, so it is opened here first, which also proves that the
    // password still opens what such a test has sealed.
    void cleanup()
    {
        // Some tests open no window at all, so pWin is asked before W() is used.
        if (f.pWin && f.W().Locked())
            QVERIFY(f.W().Unlock(Password));
        f.Release();
        Clipboard()->clear();
    }

    // lLine is the list line selected before the lock, sTyped what is typed into its entry, and
    // fNewEntry whether an entry is added first. The rows cover both ways to get an unsaved
    // change, and the case without one, where the lock must not create any.
    void lockAndUnlockKeepEveryChange_data()
    {
        QTest::addColumn<int>("lLine");
        QTest::addColumn<QString>("sTyped");
        QTest::addColumn<bool>("fNewEntry");
        QTest::newRow("first line, typed, not yet written back") << 0 << "neu" << false;
        QTest::newRow("third line, brackets become braces") << 2 << "[x]" << false;
        QTest::newRow("a new entry, nothing typed") << 1 << "" << true;
        QTest::newRow("nothing changed") << 1 << "" << false;
    }

    void lockAndUnlockKeepEveryChange()
    {
        QFETCH(int, lLine);
        QFETCH(QString, sTyped);
        QFETCH(bool, fNewEntry);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        if (fNewEntry) {
            // The answer has to be queued before the trigger, because the question for the subject
            // is asked while trigger() is still running.
            Modal().vInputAnswers.enqueue(QStringLiteral("Ärger"));
            w.mEdit_New->trigger();
        }
        // The line is chosen after the new entry was added, so lLine counts in the longer list in
        // that row.
        w.lstSections->SetListIndex(lLine);
        if (!sTyped.isEmpty())
            f.Type(sTyped);
        // All that the unlock must bring back is noted before the lock: the list, the text, the
        // changed state, the caption and the focus.
        const QStringList vLines = f.Lines();
        const QString sBox = f.Box();
        const bool fChanged = w.Changed();
        // Typed text counts as a change even before it is written back to its entry, so the first
        // row is changed although nothing has left the text box.
        QCOMPARE(fChanged, fNewEntry || !sTyped.isEmpty());
        const QString sCaption = w.windowTitle();
        QWidget* pFocus = QApplication::focusWidget();
        QVERIFY(pFocus == w.lstSections || pFocus == w.Text1);

        PressLockKey();
        VerifyLockedView();
        QCOMPARE(w.windowTitle(), sCaption);
        // A lock asks nothing, not even about the brackets.
        QVERIFY(f.Messages().isEmpty());

        // One wrong try first: it gives a single message, leaves the window locked and selects the
        // wrong text, so that typing again replaces it.
        TypeUnlock(QStringLiteral("geheim-1"));
        QCOMPARE(f.Messages(), QStringList{f.Msg(112)});
        QVERIFY(w.Locked());
        QCOMPARE(w.UnlockView()->txtPW->selectedText(), QStringLiteral("geheim-1"));
        QVERIFY(w.UnlockView()->txtPW->hasFocus());

        // Forgets the message of the wrong password. Otherwise the check for no messages after the
        // right one would find it.
        Modal().vCalls.clear();
        TypeUnlock(Password);
        QVERIFY(f.Messages().isEmpty());
        QVERIFY(!w.Locked());
        QVERIFY(w.UnlockView()->txtPW->text().isEmpty());
        QCOMPARE(w.centralWidget(), static_cast<QWidget*>(w.EO));
        QCOMPARE(f.Lines(), vLines);
        // The lock writes the typing back to the entry, and square brackets become braces on the
        // way: a typed "[x]" comes back as "{x}". In the other rows there are no brackets and the
        // replacement changes nothing.
        QCOMPARE(f.Box(), QString(sBox).replace('[', '{').replace(']', '}'));
        // The selection is compared by its subject, so the same entry must be current again and
        // not just the same line number.
        QCOMPARE(w.lstSections->List(f.Selected()), vLines.at(lLine));
        // Neither lock nor unlock may count as a change or as a save: an unsaved change is still
        // unsaved and Save is enabled only then.
        QCOMPARE(w.Changed(), fChanged);
        QCOMPARE(w.windowTitle(), sCaption);
        QCOMPARE(w.mFile_Save->isEnabled(), fChanged);
        // The typing is in the entry now; its undo history went with the lock.
        QVERIFY(!w.TextChanged());
        QVERIFY(!w.mEdit_Undo->isEnabled());
        QVERIFY(!w.Text1->document()->isUndoAvailable());
        // The entry itself holds what the box shows. Were the typing only put back into the box,
        // this comparison would fail.
        QCOMPARE(frmMain::BoxText(w.CurrentSection().Value()), f.Box());
        QVERIFY(w.mFile_Lock->isEnabled());
        QVERIFY(w.mEdit_New->isEnabled());
        // The focus is back where it was.
        QVERIFY(pFocus->hasFocus());

        // The changes save with the password that unlocked them.
        if (fChanged) {
            // The window let go of the password at the lock, so saving without a question works
            // only if the unlock has taken it over again. The file is then read back independently
            // with the same password.
            w.mFile_Save->trigger();
            QVERIFY(!w.Changed());
            QVERIFY(ReadEntries(f.DataPath(), Password)
                        .contains({vLines.at(lLine), frmMain::EntryText(f.Box())}));
        }
    }

    // The cursor and a selection in the text box are back after the unlock,
    // in either direction, and the next key acts on them.
    void unlockKeepsTheSelection_data()
    {
        // Anchor and position are character offsets in the text box. An anchor behind the position
        // is a selection made backwards, and a position of -1 stands for the end of the text,
        // which is known only once the entry is shown.
        QTest::addColumn<int>("lLine");
        QTest::addColumn<int>("lAnchor");
        QTest::addColumn<int>("lPosition");
        QTest::newRow("cursor only") << 0 << 3 << 3;
        QTest::newRow("selected forwards") << 0 << 1 << 4;
        QTest::newRow("selected backwards") << 2 << 5 << 2;
        QTest::newRow("all of it") << 1 << 0 << -1;
    }
    void unlockKeepsTheSelection()
    {
        QFETCH(int, lLine);
        QFETCH(int, lAnchor);
        QFETCH(int, lPosition);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        w.lstSections->SetListIndex(lLine);
        const QString sBox = f.Box();
        // The largest fixed offset in the rows is 5, so a shorter text could not hold the cursor
        // there.
        QVERIFY(sBox.size() >= 5);
        if (lPosition < 0)
            lPosition = sBox.size();
        // The first setPosition moves anchor and position together, the second with KeepAnchor
        // moves only the position. With 5 and then 2 the selection therefore runs backwards.
        QTextCursor cursor = w.Text1->textCursor();
        cursor.setPosition(lAnchor);
        cursor.setPosition(lPosition, QTextCursor::KeepAnchor);
        w.Text1->setTextCursor(cursor);
        w.Text1->setFocus(Qt::OtherFocusReason);

        PressLockKey();
        VerifyLockedView();
        TypeUnlock(Password);
        QVERIFY(!w.Locked());
        QVERIFY(w.Text1->hasFocus());
        // Both ends are compared. The selected text alone would be the same for either direction,
        // but Shift with an arrow key would then extend the wrong end.
        QCOMPARE(w.Text1->textCursor().anchor(), lAnchor);
        QCOMPARE(w.Text1->textCursor().position(), lPosition);

        // The typed X must replace the selection. With anchor 5 and position 2 in "Termin Montag",
        // the part before offset 2 and the part from offset 5 stay, which gives "TeXn Montag".
        // With a bare cursor both offsets are equal and the X is only inserted.
        QTest::keyClicks(w.Text1, QStringLiteral("X"));
        const int lFrom = qMin(lAnchor, lPosition);
        QCOMPARE(f.Box(),
                 sBox.left(lFrom) + QStringLiteral("X") + sBox.mid(qMax(lAnchor, lPosition)));
    }

    // A plain file has no password, so nothing could open the window again after a lock. Both ways
    // in are tried: the shortcut finds its action disabled, and Lock() called directly refuses and
    // returns false, with the list left as it was.
    void lockIsKeptFromPlainText()
    {
        frmMain& w = f.OpenPlain(Notes);
        QVERIFY(f.ShowActive());
        QVERIFY(!w.mFile_Lock->isEnabled());
        PressLockKey();
        QVERIFY(!w.Locked());
        QVERIFY(!w.Lock());
        QCOMPARE(f.Lines().size(), Notes.size());
    }

    void lockClosesTheSearchWindows()
    {
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        w.mExtras_Find->trigger();
        // The search window is a child of the main window and is looked up among its children. The
        // tries give the event loop time, both for its creation here and for its deletion after
        // the lock.
        QTRY_COMPARE(w.findChildren<frmFind*>().size(), 1);
        QVERIFY(w.findChildren<frmFind*>().constFirst()->isVisible());
        PressLockKey();
        QVERIFY(w.Locked());
        QTRY_VERIFY(w.findChildren<frmFind*>().isEmpty());
    }

    // What was typed into the filter and the search field is overwritten in
    // place at the lock, not only let go: a copy that shares the field's
    // buffer reads as zeros afterwards, and no undo brings it back.
    void lockWipesTheTypedWords_data()
    {
        QTest::addColumn<bool>("fSearch");
        QTest::newRow("quick filter") << false;
        QTest::newRow("search field") << true;
    }
    // Runs the same steps on the quick filter of the window or on the field of a search window.
    // The two differ in what is left afterwards: the filter stays and must be empty, the search
    // window is gone.
    void lockWipesTheTypedWords()
    {
        QFETCH(bool, fSearch);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        QLineEdit* pField = w.txtFilter;
        QPointer<frmFind> pFind;
        if (fSearch) {
            w.mExtras_Find->trigger();
            pFind = w.findChild<frmFind*>();
            QVERIFY(pFind);
            pField = pFind->txtFind;
        }
        // Noted before the typing, since a filter text can shorten the list. After the unlock the
        // list must be complete again.
        const QStringList vLines = f.Lines();
        pField->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(pField, QStringLiteral("Wortgeheim"));
        // QString shares its buffer between copies until one of them is written to. This copy
        // therefore points at the field's own characters, and nothing here may change it, or it
        // would get a buffer of its own and miss the wipe.
        const QString sShared = pField->text();
        QCOMPARE(sShared, QStringLiteral("Wortgeheim"));
        // Makes sure there is an undo history to lose, otherwise the check after the lock would
        // prove nothing.
        QVERIFY(pField->isUndoAvailable());
        const QString sZeros(sShared.size(), QChar(0));

        // Locks directly and not by the key, as the focus may be in the search window. From here
        // on pField must not be used in the search row, because its window is being deleted.
        QVERIFY(w.Lock());
        // Ten zero characters in place of the ten typed ones. Had the field only been given a new
        // empty text, this copy would still read "Wortgeheim".
        QCOMPARE(sShared, sZeros);
        if (fSearch) {
            QTRY_VERIFY(!pFind);
        } else {
            QVERIFY(w.txtFilter->text().isEmpty());
            QVERIFY(!w.txtFilter->isUndoAvailable());
        }
        QVERIFY(w.Unlock(Password));
        QVERIFY(w.txtFilter->text().isEmpty());
        QCOMPARE(f.Lines(), vLines);
    }

    void theDataFileStaysLockedWhileLocked()
    {
        frmMain& w = Open();
        QVERIFY(w.Lock());
        // The window goes on holding its lock on the file, so a second attempt must fail.
        // Otherwise another program could open and save the file while the unsaved changes are
        // sealed in here.
        QVERIFY(!fwApp()->Library().StringTools().TryLockFile(f.DataPath()));
    }

    void idleTimeLocks_data()
    {
        QTest::addColumn<int>("lSeconds");
        QTest::addColumn<bool>("fLocks");
        QTest::newRow("after one second") << 1 << true;
        QTest::newRow("never") << 0 << false;
    }

    // Only the idle time is switched on, so nothing else can cause the lock. The first half shows
    // that keys put it off, the second that it comes once they stop, or never comes with a time of
    // 0.
    void idleTimeLocks()
    {
        QFETCH(int, lSeconds);
        QFETCH(bool, fLocks);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        Settings(lSeconds, false, false, 0);
        // Typing keeps it open: five keys spread over more than the time.
        QElapsedTimer since;
        for (int i = 0; i < 5; ++i) {
            f.Type(QStringLiteral("x"));
            // Restarted with each key, so after the loop it counts from the last one.
            since.start();
            // Five waits of 260 ms make 1300 ms, more than the limit of one second, while each
            // single pause is well below it. A timer that ran from the first key without a restart
            // would lock within the loop.
            QTest::qWait(260);
            QVERIFY(!w.Locked());
        }
        // The upper limit of four seconds only leaves room for a slow machine. The lower one of
        // 950 ms is the second itself with 50 ms of tolerance for the timer.
        if (fLocks) {
            QTRY_VERIFY_WITH_TIMEOUT(w.Locked(), 4000);
            // Counted from the last key.
            QVERIFY(since.elapsed() >= 950);
            // The typing went into the sealed data.
            QVERIFY(w.Unlock(Password));
            QVERIFY(frmMain::BoxText(w.CurrentSection().Value()).endsWith(QStringLiteral("xxxxx")));
        } else {
            // Longer than the one second of the other row, so a time of 0 taken for a very short
            // one would show here.
            QTest::qWait(1300);
            QVERIFY(!w.Locked());
        }
    }

    void minimisingLocks_data()
    {
        QTest::addColumn<bool>("fSetting");
        QTest::newRow("LockOnMinimize 1") << true;
        QTest::newRow("LockOnMinimize 0") << false;
    }

    void minimisingLocks()
    {
        QFETCH(bool, fSetting);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        // The other triggers are off, so a lock can only come from minimising.
        Settings(0, false, fSetting, 0);
        w.showMinimized();
        // The window system may carry out the request later, so the state is awaited before the
        // lock is looked at.
        QTRY_VERIFY(w.isMinimized());
        if (fSetting)
            QTRY_VERIFY(w.Locked());
        else
            QVERIFY(!w.Locked());
        w.showNormal();
    }

    // Each row describes one signal and its sender. fFromOwner tells whether it comes from the
    // connection that owns sService or from one that does not, fSetting is the option to lock with
    // the screen, and fLocks is the expected result. The signal locks only if it means a start or
    // a lock, concerns this session, comes from the owner and the option is on.
    void screenLockSignalLocks_data()
    {
        QTest::addColumn<QString>("sService");
        QTest::addColumn<QString>("sPath");
        QTest::addColumn<QString>("sInterface");
        QTest::addColumn<QString>("sSignal");
        QTest::addColumn<QVariantList>("vArgs");
        QTest::addColumn<bool>("fSetting");
        QTest::addColumn<bool>("fFromOwner");
        QTest::addColumn<bool>("fLocks");
        const QString sSaver = QStringLiteral("org.freedesktop.ScreenSaver");
        const QString sLogin = QStringLiteral("org.freedesktop.login1");
        const QString sSession = QStringLiteral("org.freedesktop.login1.Session");
        const QString sManager = QStringLiteral("org.freedesktop.login1.Manager");
        QTest::newRow("screen saver active")
            << sSaver << "/org/freedesktop/ScreenSaver" << sSaver << "ActiveChanged"
            << QVariantList{true} << true << true << true;
        QTest::newRow("screen saver on KDE's short path")
            << sSaver << "/ScreenSaver" << sSaver << "ActiveChanged" << QVariantList{true} << true
            << true << true;
        QTest::newRow("screen saver ends")
            << sSaver << "/org/freedesktop/ScreenSaver" << sSaver << "ActiveChanged"
            << QVariantList{false} << true << true << false;
        QTest::newRow("screen saver, setting off")
            << sSaver << "/org/freedesktop/ScreenSaver" << sSaver << "ActiveChanged"
            << QVariantList{true} << false << true << false;
        QTest::newRow("logind locks this session")
            << sLogin << "/org/freedesktop/login1/session/_37" << sSession << "Lock"
            << QVariantList{} << true << true << true;
        QTest::newRow("logind locks another session")
            << sLogin << "/org/freedesktop/login1/session/_38" << sSession << "Lock"
            << QVariantList{} << true << true << false;
        QTest::newRow("logind: a stranger's Lock")
            << sLogin << "/org/freedesktop/login1/session/_37" << sSession << "Lock"
            << QVariantList{} << true << false << false;
        QTest::newRow("logind: suspend starts")
            << sLogin << "/org/freedesktop/login1" << sManager << "PrepareForSleep"
            << QVariantList{true} << true << true << true;
        QTest::newRow("logind: waking up")
            << sLogin << "/org/freedesktop/login1" << sManager << "PrepareForSleep"
            << QVariantList{false} << true << true << false;
        QTest::newRow("logind: suspend, setting off")
            << sLogin << "/org/freedesktop/login1" << sManager << "PrepareForSleep"
            << QVariantList{true} << false << true << false;
        QTest::newRow("logind: a stranger's suspend")
            << sLogin << "/org/freedesktop/login1" << sManager << "PrepareForSleep"
            << QVariantList{true} << true << false << false;
        // Each desktop's screen saver, from its name's owner and from a
        // program that only claims to be it.
        const struct
        {
            const char* szDesktop;
            const char* szName;
            const char* szPath;
        } Desktops[] = {
            {"freedesktop", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
            {"GNOME", "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
            {"MATE", "org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
            {"Cinnamon", "org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver"},
            {"Xfce", "org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"},
        };
        // Adds ten rows, two for each desktop. The name serves as service and as interface, and
        // fOwner is both the sender and the expected result: the same signal locks from the owner
        // and does nothing from a stranger.
        for (const auto& d : Desktops) {
            for (const bool fOwner : {true, false}) {
                QTest::addRow("%s screen saver, %s", d.szDesktop,
                              fOwner ? "from the owner" : "from a stranger")
                    << d.szName << d.szPath << d.szName << "ActiveChanged" << QVariantList{true}
                    << true << fOwner << fOwner;
            }
        }
    }

    // Uses a D-Bus daemon of its own, so the real desktop neither disturbs the test nor hears its
    // signals. Without a daemon the row is skipped and not failed.
    void screenLockSignalLocks()
    {
        QFETCH(QString, sService);
        QFETCH(QString, sPath);
        QFETCH(QString, sInterface);
        QFETCH(QString, sSignal);
        QFETCH(QVariantList, vArgs);
        QFETCH(bool, fSetting);
        QFETCH(bool, fFromOwner);
        QFETCH(bool, fLocks);
        PrivateBus bus;
        if (!bus.Start())
            QSKIP("no D-Bus daemon could be started");
        frmMain& w = Open();
        Settings(0, fSetting, false, 0);
        // The program's session is "7"; logind's path of it is ..._37.
        qputenv("XDG_SESSION_ID", "7");
        // Three separate connections have three unique names on the bus, and these are what tells
        // the owner of a service from a stranger sending the very same signal.
        QDBusConnection listener = bus.Connect(QStringLiteral("lock-test-window"));
        QDBusConnection owner = bus.Connect(QStringLiteral("lock-test-sender"));
        QDBusConnection stranger = bus.Connect(QStringLiteral("lock-test-stranger"));
        if (!listener.isConnected() || !owner.isConnected() || !stranger.isConnected())
            QSKIP("the private D-Bus cannot be reached");
        // Both connections passed are the same, so screen savers and logind are heard on the one
        // private bus. The session id must be in the environment before this call, as the path
        // listened to is derived from it.
        w.LockTriggers()->ScreenLock().Listen(listener, listener);
        // Removed at once, so that later rows and tests do not inherit the session "7".
        qunsetenv("XDG_SESSION_ID");
        QCOMPARE(w.LockTriggers()->ScreenLock().ListenedSessionPath(),
                 QStringLiteral("/org/freedesktop/login1/session/_37"));
        // The name gets its owner only after the listener has started, so the listener has to
        // notice an owner that appears later, such as a screen saver started after the program.
        QVERIFY(owner.registerService(sService));
        // Every screen lock the listener saw, whatever the setting made of it.
        int nSeen = 0;
        connect(&w.LockTriggers()->ScreenLock(), &cuScreenLockListener::ScreenLocked, this,
                [&nSeen] { ++nSeen; });

        QDBusConnection& sender = fFromOwner ? owner : stranger;
        QDBusMessage signal = QDBusMessage::createSignal(sPath, sInterface, sSignal);
        signal.setArguments(vArgs);
        QVERIFY(sender.send(signal));
        // A lock that is expected can simply be awaited. That no lock comes needs more: the rest
        // sends a second signal whose arrival shows that the first one has been dealt with,
        // instead of waiting for a guessed time.
        if (fLocks) {
            QTRY_VERIFY_WITH_TIMEOUT(w.Locked(), 5000);
            return;
        }
        // The bus has passed the signal on (or dropped it) once it answers
        // the sender's next call: the bus handles a connection's messages in
        // order.
        QVERIFY(sender.interface()->isServiceRegistered(sService).isValid());
        // A screen saver's start sent after it arrives after it: once that
        // one is seen, the first was seen or passed over before.
        QVERIFY(owner.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        // The probe is a screen saver's start from the true owner, which the listener must report.
        // It comes from the owner's connection also where the first signal came from the stranger.
        QDBusMessage probe = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        probe.setArguments({true});
        QVERIFY(owner.send(probe));
        if (fSetting) {
            // The probe locks; the first signal was not taken for a lock.
            QTRY_VERIFY_WITH_TIMEOUT(w.Locked(), 5000);
            // Just the probe was counted. A count of 2 would mean that the first signal, such as
            // the end of a screen saver or the lock of another session, had been taken for a lock
            // as well.
            QCOMPARE(nSeen, 1);
        } else {
            // Heard as a lock, and left alone as the setting says.
            QTRY_COMPARE_WITH_TIMEOUT(nSeen, 2, 5000);
            QVERIFY(!w.Locked());
        }
    }

    // logind builds the object path from the session id: letters and digits stay, any other byte
    // becomes an underscore with its two hexadecimal digits, and so does a digit in first place.
    void sessionPathsAreEscapedAsLogindDoes_data()
    {
        QTest::addColumn<QString>("sId");
        QTest::addColumn<QString>("sPath");
        QTest::newRow("digits") << "2"
                                << "/org/freedesktop/login1/session/_32";
        // Only the first digit is escaped: "2" is 0x32 and gives _32, the "1" after it stays,
        // which makes _321.
        QTest::newRow("two digits") << "21"
                                    << "/org/freedesktop/login1/session/_321";
        QTest::newRow("letter first") << "c1"
                                      << "/org/freedesktop/login1/session/c1";
        // The hyphen is 0x2d and the dot 0x2e, so "a-b.c" becomes a_2db_2ec.
        QTest::newRow("other characters") << "a-b.c"
                                          << "/org/freedesktop/login1/session/a_2db_2ec";
    }

    void sessionPathsAreEscapedAsLogindDoes()
    {
        QFETCH(QString, sId);
        QFETCH(QString, sPath);
        QCOMPARE(cuScreenLockListener::SessionPath(sId), sPath);
    }

    void closingWhileLockedSavesWithoutAsking_data()
    {
        QTest::addColumn<bool>("fChanged");
        QTest::newRow("unsaved changes") << true;
        QTest::newRow("nothing changed") << false;
    }

    // Closes from the unlock view with and without a change. The backup file tells whether a save
    // took place, because it appears only when the old file is replaced.
    void closingWhileLockedSavesWithoutAsking()
    {
        QFETCH(bool, fChanged);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        // The exact bytes before the test. They must be in the backup after a save and still be in
        // the file itself if there was nothing to save.
        const QByteArray before = ReadBytes(f.DataPath());
        const QString sBak = f.Path(QStringLiteral("notizen.bak"));
        if (fChanged)
            f.Type(QStringLiteral(" geaendert"));
        PressLockKey();
        QVERIFY(w.Locked());
        // Quit from the unlock view, as a passer-by could.
        QTest::mouseClick(w.UnlockView()->cmdQuit, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        // Nobody who could answer for the notes is known to be there, so neither the unsaved
        // change nor the missing password may lead to a question.
        QVERIFY(f.Messages().isEmpty());
        QCOMPARE(QFile::exists(sBak), fChanged);
        if (!fChanged) {
            QCOMPARE(ReadBytes(f.DataPath()), before);
            return;
        }
        QCOMPARE(ReadBytes(sBak), before);
        // f.Type() adds the text at the end of the entry shown, which is the first one. That the
        // file opens with the password shows that the sealed data were written enciphered although
        // the password was not entered.
        Entries vExpected = Notes;
        vExpected[0].second += QStringLiteral(" geaendert");
        QCOMPARE(ReadEntries(f.DataPath(), Password), vExpected);
        f.Release();
    }

    // Someone else replaced the file while the window was locked. The close
    // saves nothing over it unasked, and the data are sealed: without the
    // password they cannot be merged, so the one question is whether to
    // overwrite it (No preselected). No keeps the window locked and the file
    // theirs; Yes saves the sealed data over it, the replaced file becomes
    // the ".bak".
    void closingWhileLockedAsksAboutAReplacedFile_data()
    {
        QTest::addColumn<QString>("sAnswer");
        QTest::newRow("No") << "no";
        QTest::newRow("preselected answer") << "default";
        QTest::newRow("Yes") << "yes";
    }

    void closingWhileLockedAsksAboutAReplacedFile()
    {
        QFETCH(QString, sAnswer);
        const bool fYes = sAnswer == QLatin1String("yes");
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        f.Type(QStringLiteral("!"));
        QVERIFY(w.Lock());
        // One byte more than the real file: enough to differ, and easy to recognise in the file or
        // in the backup afterwards.
        const QByteArray theirs = ReadBytes(f.DataPath()) + "x";
        // The old file is removed first, so the path leads to a newly created file and not to the
        // old one changed in place.
        QVERIFY(QFile::remove(f.DataPath()));
        QVERIFY(WriteBytes(f.DataPath(), theirs));
        // In the "default" row no answer is queued, so the preselected button decides. It must
        // have the same effect as No.
        if (sAnswer != QLatin1String("default"))
            Modal().vMessageAnswers.enqueue(fYes ? tmfw::IdYes : tmfw::IdNo);

        // A refused close returns false and leaves the window open. Only Yes lets it go.
        QCOMPARE(w.close(), fYes);
        if (fYes) {
            Entries vExpected = Notes;
            vExpected[0].second += QStringLiteral("!");
            QCOMPARE(ReadEntries(f.DataPath(), Password), vExpected);
            QCOMPARE(ReadBytes(f.Path(QStringLiteral("notizen.bak"))), theirs);
        } else {
            QVERIFY(w.Locked());
            QCOMPARE(ReadBytes(f.DataPath()), theirs);
        }
        // The dialog for a replaced file must not appear while locked. The single message allowed
        // names the file and ends with the question whether to overwrite it.
        QVERIFY(Modal().CallsOf(QStringLiteral("dlgReplacedFile")).isEmpty());
        const QStringList vMessages = f.Messages();
        QVERIFY2(vMessages.size() == 1 && vMessages[0].contains(f.DataPath()) &&
                     vMessages[0].endsWith(QStringLiteral("überschreiben?")),
                 qPrintable(vMessages.join(QStringLiteral(" | "))));
    }

    // Three ways to get to the end (time, lock, exit), each for a copy, for a cut and for a copy
    // followed by another text, make nine rows. In the last kind the other text must survive.
    void copiedNoteLeavesTheClipboard_data()
    {
        QTest::addColumn<bool>("fCut");
        QTest::addColumn<QString>("sWhen");
        QTest::addColumn<bool>("fCopiedElsewhere");
        for (const char* szWhen : {"time", "lock", "exit"}) {
            QTest::addRow("copy, %s", szWhen) << false << szWhen << false;
            QTest::addRow("cut, %s", szWhen) << true << szWhen << false;
            QTest::addRow("copied elsewhere since, %s", szWhen) << false << szWhen << true;
        }
    }

    void copiedNoteLeavesTheClipboard()
    {
        QFETCH(bool, fCut);
        QFETCH(QString, sWhen);
        QFETCH(bool, fCopiedElsewhere);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        // The clipboard timer runs only in the "time" rows. In the others it is off, so that the
        // lock or the exit alone must do the clearing.
        Settings(0, false, false, sWhen == QLatin1String("time") ? 1 : 0);
        w.Text1->setFocus();
        QTextCursor c = w.Text1->textCursor();
        c.setPosition(0);
        // Selects the first four characters, "IBAN". The key then goes to the text box like a
        // user's, so the mark checked below comes from the box's own copy and cut.
        c.setPosition(4, QTextCursor::KeepAnchor);
        w.Text1->setTextCursor(c);
        QTest::keyClick(w.Text1, fCut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        const QMimeData* pData = Clipboard()->mimeData();
        QVERIFY(pData);
        QCOMPARE(pData->text(), QStringLiteral("IBAN"));
        // Other programs see the mark among the formats offered.
        QVERIFY(pData->formats().contains(cuClipboardGuard::HintFormat));
        QCOMPARE(pData->data(cuClipboardGuard::HintFormat), QByteArrayLiteral("secret"));
        QCOMPARE(pData->data(QStringLiteral("application/x-copyq-hidden")), QByteArrayLiteral("1"));
        QVERIFY(w.ClipboardGuard()->Watching());
        if (fCopiedElsewhere) {
            // Text without the mark and different from the note stands for a copy made in another
            // program. The guard must stop watching at once, since from now on a clear would
            // destroy something that is not the note.
            Clipboard()->setText(QStringLiteral("fremder Text"));
            QVERIFY(!w.ClipboardGuard()->Watching());
        }
        // What must be in the clipboard at the end: the other text if there was one, otherwise
        // nothing.
        const QString sLeft = fCopiedElsewhere ? QStringLiteral("fremder Text") : QString();

        if (sWhen == QLatin1String("time")) {
            // Waits past the one second of the timer, to see that a timer started for the note
            // does not clear the other text.
            if (fCopiedElsewhere)
                QTest::qWait(1300);
            else
                QTRY_VERIFY_WITH_TIMEOUT(Clipboard()->text().isEmpty(), 3000);
        } else if (sWhen == QLatin1String("lock")) {
            // A short look before the lock: the note has to stay until then, so that the clearing
            // is really the lock's work.
            QTest::qWait(50);
            QCOMPARE(Clipboard()->text(), fCopiedElsewhere ? sLeft : QStringLiteral("IBAN"));
            QVERIFY(w.Lock());
        } else {
            // A cut leaves an unsaved change that the close has to ask about, and No lets the
            // window close without saving. The answer must be queued before close() runs the
            // question.
            Modal().vMessageAnswers.enqueue(tmfw::IdNo);
            QVERIFY(w.close());
        }
        QCOMPARE(Clipboard()->text(), sLeft);
        // The checks below need a window that is still open and a clipboard that the guard has
        // cleared. After an exit the first is missing, after a foreign copy the second.
        if (sWhen == QLatin1String("exit") || fCopiedElsewhere)
            return;
        // Cleared by an empty clipboard that the program goes on owning, so
        // that no clipboard manager puts the note back.
        QVERIFY(w.ClipboardGuard()->HoldsEmpty());
        // Data that exist but offer no format are what holding an empty clipboard means here,
        // unlike a clipboard without any data.
        QVERIFY(Clipboard()->mimeData());
        QCOMPARE(Clipboard()->mimeData()->formats(), QStringList());
    }

    // A clipboard manager that takes over the copied text (it serves the same
    // text without the program's mark): the text still goes when the time runs
    // out or the program locks.
    void copiedNoteServedByAManagerLeaves_data()
    {
        QTest::addColumn<QString>("sWhen");
        QTest::newRow("time") << "time";
        QTest::newRow("lock") << "lock";
    }

    void copiedNoteServedByAManagerLeaves()
    {
        QFETCH(QString, sWhen);
        frmMain& w = Open();
        QVERIFY(f.ShowActive());
        Settings(0, false, false, sWhen == QLatin1String("time") ? 1 : 0);
        w.Text1->setFocus();
        QTextCursor c = w.Text1->textCursor();
        c.setPosition(0);
        c.setPosition(4, QTextCursor::KeepAnchor);
        w.Text1->setTextCursor(c);
        QTest::keyClick(w.Text1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard()->text(), QStringLiteral("IBAN"));
        // The same text without the mark is what a clipboard manager would offer. The guard keeps
        // watching because the text is still the note, whereas a different text ends the watching
        // in copiedNoteLeavesTheClipboard().
        Clipboard()->setText(QStringLiteral("IBAN"));
        QVERIFY(!Clipboard()->mimeData()->hasFormat(cuClipboardGuard::HintFormat));
        QVERIFY(w.ClipboardGuard()->Watching());
        if (sWhen == QLatin1String("time"))
            QTRY_VERIFY_WITH_TIMEOUT(Clipboard()->text().isEmpty(), 3000);
        else
            QVERIFY(w.Lock());
        QVERIFY(Clipboard()->text().isEmpty());
        QVERIFY(w.ClipboardGuard()->HoldsEmpty());
    }

    // The empty clipboard that replaced a copied text: held until another
    // program (here: another text) takes the clipboard, never taken back, and
    // given up at the end, so that nothing is left to hand over.
    void emptyClipboardIsHeldUntilTaken_data()
    {
        QTest::addColumn<QString>("sThen");
        QTest::newRow("another text comes") << "other";
        QTest::newRow("the program ends") << "end";
        QTest::newRow("cleared again") << "clear";
    }

    // Tests the guard by itself, without a window. It is held by a unique_ptr so that its end can
    // be brought about at a chosen moment.
    void emptyClipboardIsHeldUntilTaken()
    {
        QFETCH(QString, sThen);
        auto pGuard = std::make_unique<cuClipboardGuard>();
        auto* pData = new QMimeData;
        pData->setText(QStringLiteral("Code 4711"));
        // The mark has to be set before the data go to the clipboard, because the guard decides by
        // what it finds when the clipboard changes.
        cuClipboardGuard::MarkSecret(*pData);
        // The clipboard takes over the data object, so it is not deleted here.
        Clipboard()->setMimeData(pData);
        QVERIFY(pGuard->Watching());
        pGuard->Clear();
        QVERIFY(Clipboard()->text().isEmpty());
        QVERIFY(pGuard->HoldsEmpty());
        // QPointer turns null when the object is deleted, which is how the test sees the clipboard
        // letting go of it. The cast only serves this watching, the data are not changed.
        const QPointer<QMimeData> pHeld = const_cast<QMimeData*>(Clipboard()->mimeData());
        QVERIFY(pHeld);
        QCOMPARE(pHeld->formats(), QStringList());

        if (sThen == QLatin1String("other")) {
            Clipboard()->setText(QStringLiteral("fremder Text"));
            // The new text replaces the empty data and the clipboard deletes them. The guard must
            // notice and no longer claim to hold anything.
            QVERIFY(!pHeld);
            QVERIFY(!pGuard->HoldsEmpty());
            // Clearing again touches what is not ours neither now nor at the end.
            pGuard->Clear();
            pGuard.reset();
            QCOMPARE(Clipboard()->text(), QStringLiteral("fremder Text"));
        } else if (sThen == QLatin1String("end")) {
            pGuard.reset();
            // Given up: the clipboard has let go of (and deleted) the empty data.
            QVERIFY(!pHeld);
            const QMimeData* pLeft = Clipboard()->mimeData();
            // What is left may be no data at all or data without formats, so both count as empty.
            QVERIFY(!pLeft || pLeft->formats().isEmpty());
        } else {
            // A second clear (a lock after the time ran out) keeps what is held.
            pGuard->Clear();
            QVERIFY(pHeld);
            QVERIFY(pGuard->HoldsEmpty());
        }
    }

    void optionsAreShownAndKept_data()
    {
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("OK") << true;
        QTest::newRow("Abbrechen") << false;
    }

    // The dialog is not shown. A script takes its place, receives the values the window passes in
    // and returns the edited ones, so the test sees both directions of the exchange.
    void optionsAreShownAndKept()
    {
        QFETCH(bool, fConfirm);
        frmMain& w = Open();
        const cuSecuritySettings before = w.SecuritySettings();
        QVariantMap vIn;
        Modal().ScriptForm(QStringLiteral("frmOptions"), [&](QVariantMap& v) {
            // Copied before the script changes the map, so that vIn keeps what the window handed
            // over.
            vIn = v;
            // The new values are filled in even when the dialog is cancelled. The window must then
            // ignore all of them, not just find them unchanged.
            v[QStringLiteral("chkCancel")] = !fConfirm;
            v[QStringLiteral("LockAfterSeconds")] = 600;
            v[QStringLiteral("LockOnScreenLock")] = false;
            v[QStringLiteral("LockOnMinimize")] = true;
            v[QStringLiteral("ClearClipboardSeconds")] = 45;
            return fConfirm ? 1 : 0;
        });
        w.mExtras_Options_Security->trigger();
        QCOMPARE(vIn.value(QStringLiteral("LockAfterSeconds")).toInt(), before.lLockAfterSeconds);
        QCOMPARE(vIn.value(QStringLiteral("ClearClipboardSeconds")).toInt(),
                 before.lClearClipboardSeconds);
        QCOMPARE(vIn.value(QStringLiteral("LockOnScreenLock")).toBool(), before.fLockOnScreenLock);
        QCOMPARE(vIn.value(QStringLiteral("pOwner")).value<QObject*>(), &w);
        if (!fConfirm) {
            QVERIFY(w.SecuritySettings() == before);
            return;
        }
        // A confirmed change has to reach four places: the window's settings, the lock triggers,
        // the clipboard guard and the registry. One left out would take effect only after the next
        // start, or be lost by then.
        QCOMPARE(w.SecuritySettings().lLockAfterSeconds, 600);
        QCOMPARE(w.LockTriggers()->Settings().lLockAfterSeconds, 600);
        QCOMPARE(w.ClipboardGuard()->Seconds(), 45);
        QCOMPARE(Setting(QStringLiteral("LockAfterSeconds")), QVariant(600));
        // Switches are stored as the numbers 0 and 1, so the comparison is with numbers and not
        // with true or false.
        QCOMPARE(Setting(QStringLiteral("LockOnScreenLock")), QVariant(0));
        QCOMPARE(Setting(QStringLiteral("LockOnMinimize")), QVariant(1));
        QCOMPARE(Setting(QStringLiteral("ClearClipboardSeconds")), QVariant(45));
        // A new window reads them back.
        frmMain& again = f.OpenEnciphered(Notes);
        QCOMPARE(again.SecuritySettings().lLockAfterSeconds, 600);
        QVERIFY(again.SecuritySettings().fLockOnMinimize);
        QVERIFY(!again.SecuritySettings().fLockOnScreenLock);
        QCOMPARE(again.SecuritySettings().lClearClipboardSeconds, 45);
        // Stores the defaults again, since the values above would otherwise be read by the windows
        // of later tests.
        cuSecuritySettings().Save(AppEx()->Registry());
    }

    // The idle time is accepted from 0 to 86400 seconds, both included. A missing value, one
    // outside that range or a text that is no number gives the default of 300: 86400 is kept,
    // 86401 becomes 300.
    void settingsOutOfRangeTakeTheDefault_data()
    {
        QTest::addColumn<QVariant>("vStored");
        QTest::addColumn<int>("lRead");
        QTest::newRow("missing") << QVariant() << 300;
        QTest::newRow("zero is never") << QVariant(0) << 0;
        QTest::newRow("a day") << QVariant(86400) << 86400;
        QTest::newRow("more than a day") << QVariant(86401) << 300;
        QTest::newRow("negative") << QVariant(-5) << 300;
        QTest::newRow("a text") << QVariant(QStringLiteral("zehn")) << 300;
    }

    void settingsOutOfRangeTakeTheDefault()
    {
        QFETCH(QVariant, vStored);
        QFETCH(int, lRead);
        // No window is opened here, so the registry has to be set up before AppEx() is asked for
        // it.
        StartSettings();
        cuAppExRegistry& reg = AppEx()->Registry();
        reg.KeyDelete(tmfw::HKEY_CURRENT_USER, QStringLiteral("Security"));
        // An invalid QVariant stands for a missing value and stores nothing. The last argument
        // follows the kind of value: 1 for a text, 4 for a number.
        if (vStored.isValid())
            reg.SaveSetting(QStringLiteral("Security"), QStringLiteral("LockAfterSeconds"),
                            tmfw::HKEY_CURRENT_USER, vStored,
                            vStored.typeId() == QMetaType::QString ? 1 : 4);
        const cuSecuritySettings s = cuSecuritySettings::Read(reg);
        QCOMPARE(s.lLockAfterSeconds, lRead);
        // The other settings are not stored in any row, so each read must give their defaults,
        // whatever became of the idle time.
        QVERIFY(s.fLockOnScreenLock);
        QVERIFY(!s.fLockOnMinimize);
        QCOMPARE(s.lClearClipboardSeconds, 20);
        reg.KeyDelete(tmfw::HKEY_CURRENT_USER, QStringLiteral("Security"));
    }

    // Here the real dialog is used: FromSeam() builds it from the map and ToSeam() writes the
    // result into the same map. Everything is done by keys, so the order of the fields is part of
    // what is tested.
    void optionsDialogByKeyboard()
    {
        QVariantMap v{{QStringLiteral("LockAfterSeconds"), 300},
                      {QStringLiteral("LockOnScreenLock"), true},
                      {QStringLiteral("LockOnMinimize"), false},
                      {QStringLiteral("ClearClipboardSeconds"), 20}};
        const std::unique_ptr<frmOptions> pDlg = frmOptions::FromSeam(v);
        pDlg->show();
        QVERIFY(QTest::qWaitForWindowActive(pDlg.get()));
        QCOMPARE(pDlg->txtLockAfter->value(), 300);
        QVERIFY(pDlg->chkLockOnScreenLock->isChecked());
        QVERIFY(!pDlg->chkLockOnMinimize->isChecked());
        QCOMPARE(pDlg->txtClearClipboard->value(), 20);
        // The first field has the focus; its value is typed anew, the rest by keys.
        QVERIFY(pDlg->txtLockAfter->hasFocus());
        // Selects the 300 first, so that the typed 0 replaces it and is not added to its digits.
        QTest::keyClick(pDlg->txtLockAfter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pDlg->txtLockAfter, QStringLiteral("0"));
        // Tab to the second check box, Space ticks it, Enter is OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pDlg->chkLockOnMinimize));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Enter must confirm the dialog even though a check box has the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(pDlg->result(), int(QDialog::Accepted));
        pDlg->ToSeam(v);
        QCOMPARE(v.value(QStringLiteral("chkCancel")).toBool(), false);
        QCOMPARE(v.value(QStringLiteral("LockAfterSeconds")).toInt(), 0);
        QCOMPARE(v.value(QStringLiteral("LockOnMinimize")).toBool(), true);
        // The first check box was only passed over with Tab and must still be ticked, as the
        // clipboard time must still be 20.
        QCOMPARE(v.value(QStringLiteral("LockOnScreenLock")).toBool(), true);
        QCOMPARE(v.value(QStringLiteral("ClearClipboardSeconds")).toInt(), 20);
        // AutoSave was not in the map at the start and was never ticked, so it must read as false.
        QCOMPARE(v.value(QStringLiteral("AutoSave")).toBool(), false);
    }

    // The saving options by the keyboard: off by default, reached by Tab after
    // the lock's fields, ticked by Space, and both kept in the settings.
    void savingOptionsByKeyboard()
    {
        StartSettings();
        cuAppExRegistry& reg = AppEx()->Registry();
        reg.KeyDelete(tmfw::HKEY_CURRENT_USER, QStringLiteral("Security"));
        cuSecuritySettings s = cuSecuritySettings::Read(reg);
        // With the stored key deleted these are the defaults: nothing is saved on its own unless
        // the user asks for it.
        QVERIFY(!s.fAutoSave);
        QVERIFY(!s.fSaveOnLock);
        // The map is left empty, so the dialog also has to open when no value is handed to it.
        QVariantMap v;
        const std::unique_ptr<frmOptions> pDlg = frmOptions::FromSeam(v);
        pDlg->show();
        QVERIFY(QTest::qWaitForWindowActive(pDlg.get()));
        // From the idle time, the first field, three steps lead over the two lock check boxes to
        // the saving option.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pDlg->chkAutoSave));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(pDlg->chkSaveOnLock));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(pDlg->chkAutoSave->isChecked());
        QVERIFY(pDlg->chkSaveOnLock->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        pDlg->ToSeam(v);
        QCOMPARE(v.value(QStringLiteral("AutoSave")).toBool(), true);
        QCOMPARE(v.value(QStringLiteral("SaveOnLock")).toBool(), true);
        // The storing is checked on the settings structure itself: what the dialog returned is not
        // passed on, the same two values are set by hand, saved and read back.
        s.fAutoSave = true;
        s.fSaveOnLock = true;
        s.Save(reg);
        const cuSecuritySettings back = cuSecuritySettings::Read(reg);
        QVERIFY(back.fAutoSave);
        QVERIFY(back.fSaveOnLock);
        // Removes the stored values, so that automatic saving is not switched on for a later test.
        reg.KeyDelete(tmfw::HKEY_CURRENT_USER, QStringLiteral("Security"));
    }
};

// The test class is declared in this source file and has Q_OBJECT, so the code generated by moc
// must be included after it.
QBX_TEST_MAIN(TestMainLock)
#include "tst_mainlock.moc"
