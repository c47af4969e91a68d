// Window positions, the path compactor and the notification-area icon.
#include "TestEnv.h"

#include "muFwHlp.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QtTest>

using namespace tmfw;

namespace {

// Key below HKEY_CURRENT_USER, without a trailing backslash because the helpers append it.
// SetLocation gets the same constant, so the helpers see the very values the position service
// reads and writes.
const QString LocationKey = QStringLiteral("Software\\QbxTest\\Positions\\2.0\\WindowPositions");

// Each window has its own subkey. The invalid QVariant passed as the default lets a test tell a
// missing value from a stored 0 by isValid().
QVariant Stored(const QString& sWindow, const QString& sValue)
{
    return fwApp()->Library().Registry().ReadValue(LocationKey + QLatin1Char('\\') + sWindow +
                                                       QLatin1Char('\\') + sValue,
                                                   HKEY_CURRENT_USER, QVariant());
}

// QVERIFY returns only from this helper: a failed write marks the test as failed, but the calling
// test runs on.
void Store(const QString& sWindow, const QString& sValue, int l)
{
    QVERIFY(fwApp()->Library().Registry().WriteValue(LocationKey + QLatin1Char('\\') + sWindow +
                                                         QLatin1Char('\\') + sValue,
                                                     l, HKEY_CURRENT_USER, RegDword));
}

} // namespace

// All tests share one application object and one registry key, so they are kept apart by window
// name. Only the rows of a data-driven test reuse a name; frmFit therefore has all five values
// rewritten for each row.
class TestSettingsServices : public QObject
{
    Q_OBJECT

    IFormPositions& FormPos() { return fwApp()->Settings().FormPositions(); }

private slots:
    // Qt Test runs this once before the other slots. The location must be set before the first
    // Attach, or the helpers and the service would not look at the same key.
    void initTestCase()
    {
        FormPos().SetOptionA(true);
        FormPos().SetOptionB(true);
        FormPos().SetLocation(HKEY_CURRENT_USER, LocationKey, 0);
    }

    void windowPositionIsStoredOnCloseAndRestoredOnAttach()
    {
        {
            QWidget w;
            FormPos().Attach(&w, QStringLiteral("frmMain"));
            // Shows that the values read later come from this close and not from an earlier run.
            QVERIFY(!Stored(QStringLiteral("frmMain"), QStringLiteral("Left")).isValid());
            w.setGeometry(110, 90, 420, 310);
            w.show();
            // The values are read only after the inner scope has ended, so the window is both
            // closed and destroyed by then.
            QVERIFY(w.close());
        }
        QCOMPARE(Stored(QStringLiteral("frmMain"), QStringLiteral("Left")), QVariant(110));
        QCOMPARE(Stored(QStringLiteral("frmMain"), QStringLiteral("Top")), QVariant(90));
        QCOMPARE(Stored(QStringLiteral("frmMain"), QStringLiteral("Width")), QVariant(420));
        QCOMPARE(Stored(QStringLiteral("frmMain"), QStringLiteral("Height")), QVariant(310));
        QCOMPARE(Stored(QStringLiteral("frmMain"), QStringLiteral("Maximized")), QVariant(0));

        // No geometry is set on this window, so the rectangle can only come from the registry.
        QWidget again;
        FormPos().Attach(&again, QStringLiteral("frmMain"));
        // Exact equality needs a screen on which nothing has to be fitted. With borders of 8 and a
        // title bar of 32 the frame spans x 102 to 538 and y 58 to 408.
        QCOMPARE(again.geometry(), QRect(110, 90, 420, 310));
    }

    // A window with controls, attached twice (as when it is loaded again):
    // its controls stay untouched and its position is still stored.
    void windowWithChildrenAttachedTwice()
    {
        {
            QMainWindow w;
            auto* pLabel = new QLabel(QStringLiteral("Text"), &w);
            w.setCentralWidget(pLabel);
            FormPos().Attach(&w, QStringLiteral("frmTwice"));
            FormPos().Attach(&w, QStringLiteral("frmTwice"));
            w.setGeometry(70, 80, 330, 240);
            w.show();
            QVERIFY(w.close());
            QCOMPARE(pLabel->text(), QStringLiteral("Text"));
            // takeCentralWidget hands ownership of the label to the caller, so it is deleted here;
            // pLabel must not be used afterwards.
            delete w.takeCentralWidget();
        }
        QCOMPARE(Stored(QStringLiteral("frmTwice"), QStringLiteral("Width")), QVariant(330));
    }

    void maximisedWindowKeepsItsNormalGeometry()
    {
        {
            QWidget w;
            FormPos().Attach(&w, QStringLiteral("frmMax"));
            w.setGeometry(50, 60, 300, 200);
            w.show();
            // Maximising comes after setGeometry and show, so the current geometry and the normal
            // one differ when the window closes.
            w.setWindowState(Qt::WindowMaximized);
            QVERIFY(w.close());
        }
        QCOMPARE(Stored(QStringLiteral("frmMax"), QStringLiteral("Maximized")), QVariant(1));
        // 300 is the width from before maximising. Storing the maximised width instead would lose
        // the size to return to.
        QCOMPARE(Stored(QStringLiteral("frmMax"), QStringLiteral("Width")), QVariant(300));

        QWidget again;
        FormPos().Attach(&again, QStringLiteral("frmMax"));
        // windowState() is a set of flags, hence the bit test rather than a comparison.
        QVERIFY(again.windowState() & Qt::WindowMaximized);
    }

    void windowNeverShownStoresNothing()
    {
        // Qt sends a close event even to a widget that is not visible, so the event alone must not
        // cause a write.
        QWidget w;
        FormPos().Attach(&w, QStringLiteral("frmHidden"));
        w.close();
        QVERIFY(!Stored(QStringLiteral("frmHidden"), QStringLiteral("Width")).isValid());
    }

    // A screen that was unplugged must not leave the window out of reach.
    void positionOffAllScreensIsNotApplied()
    {
        // Maximized is left out on purpose of these writes, so Attach also has to cope with an
        // incomplete set of values.
        Store(QStringLiteral("frmGone"), QStringLiteral("Left"), 20000);
        Store(QStringLiteral("frmGone"), QStringLiteral("Top"), 15000);
        Store(QStringLiteral("frmGone"), QStringLiteral("Width"), 333);
        Store(QStringLiteral("frmGone"), QStringLiteral("Height"), 222);
        QWidget w;
        // Must precede Attach, as this is the position expected to survive. Its frame would start
        // at 2,8, still on a screen that begins at 0,0, so fitting has no reason to move it.
        w.move(10, 40);
        FormPos().Attach(&w, QStringLiteral("frmGone"));
        // Size and position are judged separately: the stored size is taken although the stored
        // position is dropped.
        QCOMPARE(w.size(), QSize(333, 222));
        QCOMPARE(w.geometry().topLeft(), QPoint(10, 40));
    }

    // A stored window is fitted to the screen it opens on (a smaller screen,
    // another scale factor): its frame, the title bar with the close box
    // included, lies wholly on that screen.
    void windowFitsTheScreenItOpensOn_data()
    {
        // The rows are built from the real screen so that they overflow at any resolution.
        const QRect rAvail = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::addColumn<QRect>("rStored");
        // On an 800x600 area at 0,0 right() is 799, so the window starts at 699,549 and must be
        // moved left and up.
        QTest::newRow("beyond the right and bottom edges")
            << QRect(rAvail.right() - 100, rAvail.bottom() - 50, 400, 300);
        // Moving cannot help here; the window has to shrink in both directions.
        QTest::newRow("larger than the screen")
            << QRect(rAvail.left(), rAvail.top(), rAvail.width() + 500, rAvail.height() + 400);
        QTest::newRow("title bar above the top edge")
            << QRect(rAvail.left() + 100, rAvail.top() - 20, 300, 200);
        QTest::newRow("partly left of the screen")
            << QRect(rAvail.left() - 250, rAvail.top() + 100, 300, 200);
    }
    void windowFitsTheScreenItOpensOn()
    {
        QFETCH(QRect, rStored);
        const QString sWindow = QStringLiteral("frmFit");
        Store(sWindow, QStringLiteral("Left"), rStored.left());
        Store(sWindow, QStringLiteral("Top"), rStored.top());
        Store(sWindow, QStringLiteral("Width"), rStored.width());
        Store(sWindow, QStringLiteral("Height"), rStored.height());
        Store(sWindow, QStringLiteral("Maximized"), 0);
        QWidget w;
        // The window is never shown, so it has no real frame yet and geometry() is the client area
        // alone. The test therefore adds the margins itself.
        FormPos().Attach(&w, sWindow);
        // A title bar and borders of the usual size around the client area.
        const QRect rFrame = w.geometry().marginsAdded(QMargins(8, 32, 8, 8));
        const QRect rAvail = QGuiApplication::primaryScreen()->availableGeometry();
        // The width check below applies only where the client area fits between two borders of 8.
        // On a screen 800 wide the limit is 784: widths 300 and 400 must be kept, 1300 is exempt.
        QVERIFY2(rAvail.contains(rFrame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(rFrame.left())
                                                         .arg(rFrame.top())
                                                         .arg(rFrame.width())
                                                         .arg(rFrame.height())));
        // What fits stays as stored.
        if (rStored.width() <= rAvail.width() - 16)
            QCOMPARE(w.width(), rStored.width());
    }

    // Nothing stored (the first start): the window's designed geometry is
    // fitted all the same, here one taller than the screen and one that
    // starts low on it.
    void designedGeometryFitsTheScreen_data()
    {
        const QRect rAvail = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::addColumn<QRect>("rDesigned");
        // Moving up is enough: the height leaves 100 free and the frame needs 32 + 8 = 40. On a
        // 600 high area the client is 500 high and may start at 92 at the lowest.
        QTest::newRow("reaching below the bottom")
            << QRect(rAvail.left() + 184, rAvail.top() + 198, 619, rAvail.height() - 100);
        QTest::newRow("taller than the screen")
            << QRect(rAvail.left() + 50, rAvail.top() + 50, 400, rAvail.height() + 200);
        QTest::newRow("fits as designed") << QRect(rAvail.left() + 40, rAvail.top() + 60, 300, 200);
    }
    void designedGeometryFitsTheScreen()
    {
        QFETCH(QRect, rDesigned);
        QWidget w;
        w.setGeometry(rDesigned);
        // The designed geometry has to be set before Attach, which adjusts it on the spot. The
        // window is never shown, so no row leaves values behind for the next.
        FormPos().Attach(&w, QStringLiteral("frmDesigned"));
        const QRect rFrame = w.geometry().marginsAdded(QMargins(8, 32, 8, 8));
        const QRect rAvail = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(rAvail.contains(rFrame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(rFrame.left())
                                                         .arg(rFrame.top())
                                                         .arg(rFrame.width())
                                                         .arg(rFrame.height())));
        // A frame that already fits must not be touched at all. Otherwise only the width is
        // compared, which assumes a screen at least 619 + 16 = 635 wide.
        if (rAvail.contains(rDesigned.marginsAdded(QMargins(8, 32, 8, 8))))
            QCOMPARE(w.geometry(), rDesigned);
        else
            QCOMPARE(w.width(), rDesigned.width());
    }

    void compactPathFitsTheLabel_data()
    {
        QTest::addColumn<QString>("sPath");
        QTest::addColumn<int>("lWidth");

        // Qt Test turns these plain literals into QString from UTF-8, so the umlauts count as
        // single characters when measured.
        QTest::newRow("long folder")
            << "/home/anna/Dokumente/Quillbox/Archiv/2023/persönlich/verschlüsselt/daten.qbx"
            << 220;
        QTest::newRow("long file name")
            << "/home/anna/ein_sehr_langer_dateiname_der_nicht_in_das_feld_passt_und_mehr.qbx"
            << 120;
        QTest::newRow("no folder") << "ein_sehr_langer_dateiname_ohne_jeden_ordner_davor.qbx" << 90;
    }

    void compactPathFitsTheLabel()
    {
        QFETCH(QString, sPath);
        QFETCH(int, lWidth);
        QLabel label;
        label.setFixedWidth(lWidth);
        IPathCompactor& compactor = fwApp()->Settings().PathCompactor();
        const QFontMetrics fm(label.font());
        // Text widths depend on the installed font. A path that happened to fit would come back
        // without dots and fail below for the wrong reason.
        QVERIFY2(fm.horizontalAdvance(sPath) > lWidth, "test path must be too long");

        const QString sShort = compactor.CompactPath(sPath, &label, 0);
        QVERIFY2(fm.horizontalAdvance(sShort) <= lWidth, qPrintable(sShort));
        const qsizetype iDots = sShort.indexOf(QStringLiteral("..."));
        // Greater than 0, not just found: some of the start of the path must remain in front of
        // the dots.
        QVERIFY2(iDots > 0, qPrintable(sShort));
        QVERIFY(sPath.startsWith(sShort.left(iDots)));
        // The 3 skips the dots. For "/home/...en.qbx" iDots is 6, the head is "/home/" and the
        // tail, from 9, is "en.qbx".
        QVERIFY(sPath.endsWith(sShort.mid(iDots + 3)));
        // Not shorter than needed: about one more character would not fit.
        QVERIFY2(fm.horizontalAdvance(sShort) + fm.maxWidth() > lWidth, qPrintable(sShort));

        // The name keeps its leading slash. Without any slash lastIndexOf gives -1 and mid(-1) the
        // whole path, which is too wide already, so the check below is skipped.
        const QString sName = sPath.mid(sPath.lastIndexOf(QLatin1Char('/')));
        if (fm.horizontalAdvance(QStringLiteral("...") + sName) <= lWidth)
            QVERIFY2(sShort.endsWith(sName), qPrintable(sShort));
    }

    void compactPathKeepsWhatFits()
    {
        IPathCompactor& compactor = fwApp()->Settings().PathCompactor();
        const QString sPath = QStringLiteral("/tmp/d.qbx");
        QLabel label;
        label.setFixedWidth(400);
        QCOMPARE(compactor.CompactPath(sPath, &label, 0), sPath);
        // 40 * 7 + 6 = 286 characters, far too long for a usual label.
        const QString sLong =
            QString(QStringLiteral("/ordner")).repeated(40) + QStringLiteral("/d.qbx");
        // Without a label there is no width to fit, so even a long path comes back unchanged.
        QCOMPARE(compactor.CompactPath(sLong, nullptr, 0), sLong);
    }

    // The test platform has no notification area: the icon must say so and
    // never claim to be shown.
    void trayIconWithoutNotificationArea()
    {
        ITrayIcon& tray = fwApp()->Settings().TrayIcon();
        QWidget owner;
        const QIcon icon = owner.style()->standardIcon(QStyle::SP_FileIcon);
        tray.SetToolTip(QStringLiteral("Quillbox!"));
        tray.SetIconSource(&icon);
        tray.SetForm(&owner);
        int lClicks = 0;
        // Both handlers count into the same variable, so a call of either one shows in the final
        // comparison.
        tray.SetDblClickHandler([&](int) { ++lClicks; });
        tray.SetMouseUpHandler([&](int) { ++lClicks; });

        QVERIFY(!tray.TrayAvailable());
        tray.Show();
        QVERIFY(!tray.Visible());
        QVERIFY(!tray.CanShowBalloon());
        // Called although CanShowBalloon() is false: it must be harmless and must not trigger a
        // handler.
        tray.ShowBalloon(QStringLiteral("Text"), QStringLiteral("Titel"), 1, 5000);
        tray.Hide();
        QVERIFY(!tray.Visible());
        // The icon and the owner are locals passed by address, while the tray object outlives this
        // test. Both pointers are cleared before they go out of scope.
        tray.SetIconSource(nullptr);
        tray.SetForm(nullptr);
        QCOMPARE(lClicks, 0);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
QBX_TEST_MAIN(TestSettingsServices)
#include "tst_settingsservices.moc"
