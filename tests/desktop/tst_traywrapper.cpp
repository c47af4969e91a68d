// The notification-area wrapper against an icon that can be told whether a
// notification area exists: minimising hides the window only behind a shown
// icon, clicks on the icon restore it or ask for the menu, closing leaves no
// icon behind, and a balloon waits until it can be shown.
#include "TestEnv.h"

#include "cuFwTrayWrapper.h"

#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

using namespace tmfw;

namespace {

// Runs cuFwTrayWrapper with a real window and a fake icon that records what the wrapper asks of
// it. For each test the fixture builds window, icon and wrapper anew; the test sets the fake's
// flags and the owner's cancel answers, then moves the window or calls a stored click handler. The
// result is read from the icon's and window's visibility and from counters fed by the wrapper's
// signals. Flags and answers have to be set before the step that triggers the wrapper, which asks
// for them during that step.
class FakeTrayIcon final : public ITrayIcon
{
public:
    bool fAvailable = true;
    bool fCanBalloon = false;
    bool fVisible = false;
    QWidget* pForm = nullptr;
    bool fHasIcon = false;
    QStringList vBalloons;
    // Handlers the wrapper installs. A test calls them with a button number to play a click, and
    // they test false once the wrapper has taken them back.
    std::function<void(int)> fnDblClick;
    std::function<void(int)> fnMouseUp;

    void SetToolTip(const QString&) override {}
    void SetIconSource(const QIcon* p) override { fHasIcon = p != nullptr; }
    void SetForm(QWidget* p) override { pForm = p; }
    bool TrayAvailable() const override { return fAvailable; }
    bool Visible() const override { return fVisible; }
    // Without a notification area the icon stays unseen even after Show(), so hiding the window on
    // the strength of the call alone would strand it.
    void Show() override { fVisible = fAvailable; }
    void Hide() override { fVisible = false; }
    bool CanShowBalloon() const override { return fCanBalloon; }
    void ShowBalloon(const QString& sText, const QString&, int, int) override
    {
        vBalloons << sText;
    }
    void SetDblClickHandler(std::function<void(int)> fn) override { fnDblClick = std::move(fn); }
    void SetMouseUpHandler(std::function<void(int)> fn) override { fnMouseUp = std::move(fn); }
    void SetContextMenu(QMenu*) override {}
};

} // namespace

class TestTrayWrapper : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_pForm;
    std::unique_ptr<FakeTrayIcon> m_pIcon;
    // Works on raw pointers to the window and the icon, so both have to outlive it.
    std::unique_ptr<cuFwTrayWrapper> m_pTray;
    int m_lMinToTray = 0;
    int m_lMenus = 0;
    bool m_fCancelMinToTray = false;
    bool m_fCancelRestore = false;

    // Minimises the window and lets the wrapper finish its move.
    void Minimise()
    {
        m_pForm->showMinimized();
        // Without this turn of the event loop, InTray() could be asked while the window is still
        // waiting to be hidden.
        QCoreApplication::processEvents();
    }
    // Both halves count: a shown icon beside a visible window is not "in the tray", nor is a
    // hidden window without an icon.
    bool InTray() const { return m_pIcon->fVisible && !m_pForm->isVisible(); }

private slots:
    void init()
    {
        m_pForm = std::make_unique<QWidget>();
        m_pForm->resize(200, 100);
        m_pForm->show();
        m_pIcon = std::make_unique<FakeTrayIcon>();
        m_pTray = std::make_unique<cuFwTrayWrapper>();
        m_pTray->Init(m_pForm.get(), m_pIcon.get(), true);
        // One fixture object serves all tests and data rows, so counts and answers would otherwise
        // carry over.
        m_lMinToTray = m_lMenus = 0;
        m_fCancelMinToTray = m_fCancelRestore = false;
        // The answer goes back through the reference, which needs a direct call: the slot has to
        // run before the emit returns.
        connect(m_pTray.get(), &cuFwTrayWrapper::MinToTray, this, [this](bool& fCancel) {
            ++m_lMinToTray;
            fCancel = m_fCancelMinToTray;
        });
        connect(m_pTray.get(), &cuFwTrayWrapper::BeforeRestore, this,
                [this](bool& fCancel) { fCancel = m_fCancelRestore; });
        connect(m_pTray.get(), &cuFwTrayWrapper::ShowMenu, this, [this] { ++m_lMenus; });
    }

    void cleanup()
    {
        // The wrapper goes first because its destructor still hides the icon and clears its
        // handlers and window. Resetting it again after releaseLetsGoOfIcon() does nothing.
        m_pTray.reset();
        m_pForm.reset();
        m_pIcon.reset();
    }

    void initSetsTheIconsWindow() { QCOMPARE(m_pIcon->pForm, m_pForm.get()); }

    void minimising_data()
    {
        QTest::addColumn<bool>("fEnabled");
        QTest::addColumn<bool>("fAvailable");
        QTest::addColumn<bool>("fCancel");
        QTest::addColumn<int>("lMinToTray");
        QTest::addColumn<bool>("fInTray");
        QTest::newRow("enabled") << true << true << false << 1 << true;
        QTest::newRow("disabled") << false << true << false << 0 << false;
        QTest::newRow("no notification area") << true << false << false << 0 << false;
        // Here the owner was asked once and refused, hence 1 without a move; in the two rows above
        // the question is not even put.
        QTest::newRow("owner cancels") << true << true << true << 1 << false;
    }
    void minimising()
    {
        QFETCH(bool, fEnabled);
        QFETCH(bool, fAvailable);
        QFETCH(bool, fCancel);
        QFETCH(int, lMinToTray);
        QFETCH(bool, fInTray);
        m_pTray->SetEnabled(fEnabled);
        m_pIcon->fAvailable = fAvailable;
        m_fCancelMinToTray = fCancel;
        Minimise();
        QCOMPARE(m_lMinToTray, lMinToTray);
        QCOMPARE(InTray(), fInTray);
        if (!fInTray) {
            // Left in the taskbar, never hidden without an icon.
            QVERIFY(m_pForm->isVisible());
            QVERIFY(m_pForm->isMinimized());
            QVERIFY(!m_pIcon->fVisible);
        }
    }

    void secondMinimiseInTrayChangesNothing()
    {
        Minimise();
        QVERIFY(InTray());
        // The window is hidden and already minimised; asking again must not put the question to
        // the owner a second time.
        m_pForm->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        QCOMPARE(m_lMinToTray, 1);
        QVERIFY(InTray());
    }

    void iconClicks_data()
    {
        QTest::addColumn<QString>("sClick");
        QTest::addColumn<bool>("fEnabled");
        QTest::addColumn<bool>("fCancelRestore");
        QTest::addColumn<bool>("fRestored");
        QTest::addColumn<int>("lMenus");
        QTest::newRow("left double click") << "dbl1" << true << false << true << 0;
        // Disabling must not lock in a window that is already hidden: the double click still
        // restores it, while the right click below no longer brings the menu.
        QTest::newRow("left double click while disabled") << "dbl1" << false << false << true << 0;
        QTest::newRow("left double click, owner cancels") << "dbl1" << true << true << false << 0;
        QTest::newRow("left single click") << "up1" << true << false << true << 0;
        QTest::newRow("right double click") << "dbl2" << true << false << false << 0;
        QTest::newRow("right click") << "up2" << true << false << false << 1;
        QTest::newRow("right click while disabled") << "up2" << false << false << false << 0;
    }
    void iconClicks()
    {
        QFETCH(QString, sClick);
        QFETCH(bool, fEnabled);
        QFETCH(bool, fCancelRestore);
        QFETCH(bool, fRestored);
        QFETCH(int, lMenus);
        Minimise();
        QVERIFY(InTray());
        // Disabled only now, since a disabled wrapper would not have moved the window into the
        // tray.
        m_pTray->SetEnabled(fEnabled);
        m_fCancelRestore = fCancelRestore;
        // "up2" gives button 2 and, lacking the "dbl" prefix, goes to fnMouseUp(2); "dbl1" becomes
        // fnDblClick(1).
        const int eButton = sClick.back().digitValue();
        (sClick.startsWith(QLatin1String("dbl")) ? m_pIcon->fnDblClick
                                                 : m_pIcon->fnMouseUp)(eButton);
        QCOMPARE(m_lMenus, lMenus);
        QCOMPARE(!InTray(), fRestored);
        if (fRestored) {
            QVERIFY(m_pForm->isVisible());
            QVERIFY(!m_pForm->isMinimized());
            QVERIFY(!m_pIcon->fVisible);
        }
    }

    void restoreFromMenu()
    {
        Minimise();
        QVERIFY(InTray());
        m_pTray->Restore();
        QVERIFY(m_pForm->isVisible());
        QVERIFY(!m_pForm->isMinimized());
        QVERIFY(!m_pIcon->fVisible);
    }

    void normalStateHidesIcon()
    {
        Minimise();
        QVERIFY(InTray());
        // No events are processed before the check: the icon has to be gone when showNormal()
        // returns.
        m_pForm->showNormal();
        QVERIFY(!m_pIcon->fVisible);
    }

    // An owner shows its window again before it closes (the main window
    // restores a minimised window to store its normal position): the close
    // then takes the icon with it.
    void closeTakesIconAlong()
    {
        Minimise();
        QVERIFY(InTray());
        m_pForm->show();
        // Unlike showNormal(), show() leaves the icon up, so its removal below is the work of the
        // close.
        QVERIFY(m_pIcon->fVisible);
        QVERIFY(m_pForm->close());
        QVERIFY(!m_pIcon->fVisible);
    }

    void closeBoxWithoutUnload_data()
    {
        QTest::addColumn<bool>("fByUser");
        QTest::addColumn<bool>("fAvailable");
        QTest::addColumn<bool>("fInTray");
        QTest::newRow("close box") << true << true << true;
        QTest::newRow("closed by the program") << false << true << false;
        QTest::newRow("close box, no notification area") << true << false << false;
    }
    void closeBoxWithoutUnload()
    {
        QFETCH(bool, fByUser);
        QFETCH(bool, fAvailable);
        QFETCH(bool, fInTray);
        m_pTray->SetAllowUnload(false);
        m_pIcon->fAvailable = fAvailable;
        // A close event starts out accepted, so only the wrapper's refusal can make the first row
        // pass.
        QCloseEvent e;
        // The close box's close comes from the window system: spontaneous,
        // which sendEvent would undo.
        if (fByUser)
            QSpontaneKeyEvent::setSpontaneous(&e);
        // Only the event is delivered, without QWidget::close(), so an accepted event does not
        // itself hide the window.
        QCoreApplication::instance()->notify(m_pForm.get(), &e);
        QCOMPARE(e.isAccepted(), !fInTray);
        QCOMPARE(InTray(), fInTray);
        if (fInTray)
            QVERIFY(m_pForm->isMinimized());
    }

    void balloonWaitsUntilItCanBeShown()
    {
        m_pTray->SetBallonMsg(QStringLiteral("Quillbox! läuft weiter."));
        Minimise();
        QVERIFY(InTray());
        // The balloon could not be shown, so the text has to stay stored for a later move.
        QVERIFY(m_pIcon->vBalloons.isEmpty());
        QCOMPARE(m_pTray->BallonMsg(), QStringLiteral("Quillbox! läuft weiter."));

        m_pTray->Restore();
        m_pIcon->fCanBalloon = true;
        Minimise();
        QCOMPARE(m_pIcon->vBalloons, QStringList{QStringLiteral("Quillbox! läuft weiter.")});
        // Showing the balloon uses the message up; the third move below therefore adds none and
        // the count stays 1.
        QVERIFY(m_pTray->BallonMsg().isEmpty());

        m_pTray->Restore();
        Minimise();
        QCOMPARE(m_pIcon->vBalloons.size(), 1);
    }

    void releaseLetsGoOfIcon()
    {
        Minimise();
        QVERIFY(InTray());
        m_pTray.reset();
        QVERIFY(!m_pIcon->fVisible);
        // A handler left behind would call into the destroyed wrapper at the next click.
        QVERIFY(!m_pIcon->fnDblClick);
        QVERIFY(!m_pIcon->fnMouseUp);
        QCOMPARE(m_pIcon->pForm, nullptr);
        // The window is no longer watched.
        m_pForm->showNormal();
        // The icon is still available, so a wrapper that kept watching would hide the window here;
        // minimised alone, it still counts as visible.
        m_pForm->showMinimized();
        QCoreApplication::processEvents();
        QVERIFY(m_pForm->isVisible());
    }
};

QBX_TEST_MAIN(TestTrayWrapper)
#include "tst_traywrapper.moc"
