// The information window: version text, the heights with and without the
// notes, the icon's place, the links, and how the modal seam prepares it.
#include "TestEnv.h"

#include "frmSplash.h"
#include "mAppIcon.h"
#include "mConst.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Receives the links the window asks the desktop to open, instead of a browser
// or mail program.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Grows with each link opened; a test that counts must clear it first.
    QList<QUrl> vOpened;
public slots:
    // QDesktopServices calls this slot by its name as a string, so renaming it means changing
    // initTestCase() too, and the compiler will not point that out.
    void Open(const QUrl& url) { vOpened.append(url); }
};

// Where a widget lies in the window's client area; for a label only the part
// its text takes (a label's box may reach beyond the window by design).
QRect InWindow(const QWidget* pWidget)
{
    // The position is mapped to the top-level window, so widgets in different frames can be
    // compared with one client area.
    QRect r(pWidget->mapTo(pWidget->window(), QPoint(0, 0)), pWidget->size());
    const auto* pLabel = qobject_cast<const QLabel*>(pWidget);
    if (pLabel && !pLabel->wordWrap()) {
        // A text wider than its label is limited to the label's width here; heights() checks
        // separately that it fits.
        const int lText = qMin(pLabel->sizeHint().width(), r.width());
        if (pLabel->alignment() & Qt::AlignRight)
            r.setLeft(r.right() + 1 - lText);
        else
            r.setWidth(lText);
    }
    return r;
}

} // namespace

class tst_Splash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionText_data();
    void versionText();
    void programVersionAndTexts();
    void heights_data();
    void heights();
    void hidingNotesShortensByTheirFrame();
    void icon_data();
    void icon();
    void links_data();
    void links();
    void linksByKeyboard_data();
    void linksByKeyboard();
    void formData();
    void readableOnDarkDesktop();
    void keysClose_data();
    void keysClose();
    void programIcon();

private:
    // Shared by the whole run. It has to exist for as long as it is registered as a handler, which
    // is why cleanupTestCase() removes it.
    UrlRecorder m_urls;
};

void tst_Splash::initTestCase()
{
    // These three schemes cover the links of the test rows; without the handlers each click would
    // start a real browser or mail program.
    for (const char* szScheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(szScheme), &m_urls, "Open");
}

void tst_Splash::cleanupTestCase()
{
    for (const char* szScheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(szScheme));
}

void tst_Splash::versionText_data()
{
    QTest::addColumn<int>("lMajor");
    QTest::addColumn<int>("lMinor");
    QTest::addColumn<int>("lRevision");
    QTest::addColumn<QString>("sExpected");
    // The revision is filled up to three digits, 4 becoming "004", while major and minor are
    // printed as they are.
    QTest::newRow("three digits") << 2 << 4 << 4 << "Version 2.4.004";
    QTest::newRow("zero") << 1 << 0 << 0 << "Version 1.0.000";
    QTest::newRow("two digits") << 3 << 12 << 56 << "Version 3.12.056";
    // This row and the next hold the border: 899 is still a release, 900 is already a beta.
    QTest::newRow("last release") << 2 << 4 << 899 << "Version 2.4.899";
    QTest::newRow("first beta") << 2 << 4 << 900 << "Version 2.4.900 (Beta)";
    QTest::newRow("beta") << 2 << 4 << 901 << "Version 2.4.901 (Beta)";
    // Three digits are a minimum width, so 1234 is not cut.
    QTest::newRow("four digits") << 2 << 5 << 1234 << "Version 2.5.1234 (Beta)";
}

void tst_Splash::versionText()
{
    QFETCH(int, lMajor);
    QFETCH(int, lMinor);
    QFETCH(int, lRevision);
    QFETCH(QString, sExpected);
    QCOMPARE(frmSplash::VersionText(lMajor, lMinor, lRevision), sExpected);
}

void tst_Splash::programVersionAndTexts()
{
    frmSplash form;
    // Empty link texts select the designed addresses, as the checks of lblWeb and lblMail below
    // show.
    form.pubInit(AppIcon(), false, QString(), QString());
    // The version is written out here, so this line has to follow each change of the program's
    // version.
    QCOMPARE(form.lblVersion->text(), QStringLiteral("Version 2.4.004"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Über ..."));
    QCOMPARE(form.lblTitle->text(), qbx::AppTitle);
    QCOMPARE(form.lbInfo[0]->text(),
             QStringLiteral("Dieses Programm wird Ihnen kostenlos und \"wie es ist\" zur Verfügung "
                            "gestellt. Sie nutzen es auf eigenes Risiko."));
    QCOMPARE(form.lbInfo[1]->text(), QStringLiteral("Unerlaubte Vervielfältigung und unerlaubter "
                                                    "Vertrieb werden strafrechtlich verfolgt."));
    QCOMPARE(form.lblWeb->text(), qbx::WebAddress);
    QCOMPARE(form.lblMail->text(), qbx::SupportEMail);
    QCOMPARE(form.cmdOK->text(), QStringLiteral("&OK"));
    QVERIFY(form.cmdOK->isDefault());
    QVERIFY(!form.lblCopyright->text().isEmpty());
}

void tst_Splash::heights_data()
{
    QTest::addColumn<bool>("fNoCopyrightInfo");
    QTest::newRow("with notes") << false;
    QTest::newRow("without notes") << true;
}

// Whatever the fonts, the client area ends 50 twips below the lower frame,
// the lower frame ends with the button frame, and nothing is cut off.
void tst_Splash::heights()
{
    QFETCH(bool, fNoCopyrightInfo);
    frmSplash form;
    form.pubInit(AppIcon(), fNoCopyrightInfo, QString(), QString());

    // The form is never shown in this test, and isVisible() would be false for each child.
    // isHidden() tells whether the frame itself was hidden.
    QCOMPARE(form.fraCopyright->isHidden(), fNoCopyrightInfo);
    QCOMPARE(form.fraAbout->y(), form.TwipsY(1740));
    // The button frame lies inside the lower frame, so its y counts from that frame's top and the
    // sum is the height the frame needs.
    QCOMPARE(form.fraAbout->height(), form.fraButton->y() + form.fraButton->height());
    // bottom() is the last row inside the rectangle, hence the + 1. One pixel of tolerance covers
    // the rounding from twips to pixels.
    QVERIFY(qAbs(form.height() - (form.fraAbout->geometry().bottom() + 1) - form.TwipsY(50)) <= 1);
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    // Without notes the button frame has one fixed place. With them 1245 twips is only the least
    // value, as larger fonts make the notes taller and push it down.
    if (fNoCopyrightInfo)
        QCOMPARE(form.fraButton->y(), form.TwipsY(60));
    else
        QVERIFY(form.fraButton->y() >= form.TwipsY(1245));

    const QRect client = form.rect();
    QList<QWidget*> vShown = {form.lblTitle, form.lblVersion,   form.lblWeb,
                              form.lblMail,  form.lblCopyright, form.cmdOK};
    // The notes are checked only when shown.
    if (!fNoCopyrightInfo)
        vShown << form.lbInfo[0] << form.lbInfo[1];
    for (QWidget* p : vShown) {
        QVERIFY2(client.contains(InWindow(p)), qPrintable(p->objectName()));
        const QRect parent(p->parentWidget()->mapTo(&form, QPoint(0, 0)),
                           p->parentWidget()->size());
        // The parent is checked as well as the window, because a frame cuts off its children even
        // where the window still has room.
        QVERIFY2(parent.contains(InWindow(p)), qPrintable(p->objectName()));
    }
    // The notes wrap, so what matters is the height their text needs at the given width.
    for (QLabel* p : {form.lbInfo[0], form.lbInfo[1]})
        QVERIFY2(p->heightForWidth(p->width()) <= p->height(), qPrintable(p->objectName()));
    // These labels are held to one line, so here the width decides.
    for (QLabel* p : {form.lblTitle, form.lblVersion, form.lblWeb, form.lblMail, form.lblCopyright})
        QVERIFY2(p->sizeHint().width() <= p->width(), qPrintable(p->objectName()));
}

// Without the notes the window loses exactly what the notes' frame took:
// 1185 twips (2220 - 1035) while the notes fit their designed place.
void tst_Splash::hidingNotesShortensByTheirFrame()
{
    frmSplash full;
    full.pubInit(AppIcon(), false, QString(), QString());
    frmSplash shortForm;
    shortForm.pubInit(AppIcon(), true, QString(), QString());

    // How far the button frame moves up without the notes; the window must become shorter by
    // exactly the same amount.
    const int lFall = full.fraButton->y() - shortForm.fraButton->y();
    QCOMPARE(full.height() - shortForm.height(), lFall);
    // 1740 for the upper part, 1035 for the lower frame and 50 below it. Each part is converted on
    // its own, so that rounding matches the form's layout.
    QCOMPARE(shortForm.height(),
             shortForm.TwipsY(1740) + shortForm.TwipsY(1035) + shortForm.TwipsY(50));
    // The notes' frame is designed 1095 twips high, and large fonts may make it higher. This
    // growth is taken out of the difference before it is compared.
    const int lNotesGrowth = full.fraCopyright->height() - full.TwipsY(1095);
    QVERIFY(lNotesGrowth >= 0);
    // At 96 dpi a pixel is 15 twips, so 1185 twips are 79 pixels. If the notes grew by 10 pixels,
    // the fall is 89, and 89 - 10 gives 79 again.
    QVERIFY(qAbs(lFall - lNotesGrowth - full.TwipsY(1185)) <= 1);
}

void tst_Splash::icon_data()
{
    QTest::addColumn<bool>("fIcon");
    QTest::newRow("icon") << true;
    QTest::newRow("nothing") << false;
}

void tst_Splash::icon()
{
    QFETCH(bool, fIcon);
    frmSplash form;
    form.pubInit(fIcon ? AppIcon() : QIcon(), false, QString(), QString());

    QCOMPARE(form.picIcon->isHidden(), !fIcon);
    // Without an icon the texts move left into its place, from 780 to 180 twips. The icon label
    // keeps its position even when hidden, so it can serve as the measure.
    const int lTextLeft = fIcon ? form.TwipsX(780) : form.picIcon->x();
    QCOMPARE(form.picIcon->x(), form.TwipsX(180));
    QCOMPARE(form.lblTitle->x(), lTextLeft);
    QCOMPARE(form.lblVersion->x(), lTextLeft);
    if (fIcon) {
        QVERIFY(!form.picIcon->pixmap().isNull());
        QVERIFY(!form.windowIcon().isNull());
    }
}

void tst_Splash::links_data()
{
    QTest::addColumn<QString>("sURL");
    QTest::addColumn<QString>("sEMail");
    QTest::addColumn<bool>("fMail");
    QTest::addColumn<QString>("sShown");
    QTest::addColumn<QUrl>("expected");
    QTest::newRow("web as designed")
        << ""
        << "" << false << qbx::WebAddress << QUrl(QStringLiteral("https://www.tessmark.de"));
    QTest::newRow("mail as designed")
        << ""
        << "" << true << qbx::SupportEMail << QUrl(QStringLiteral("mailto:support@tessmark.de"));
    QTest::newRow("web given") << "https://example.org/quillbox/"
                               << "" << false << "https://example.org/quillbox/"
                               << QUrl(QStringLiteral("https://example.org/quillbox/"));
    QTest::newRow("bare host given")
        << "example.org"
        << "" << false << "example.org" << QUrl(QStringLiteral("https://example.org"));
    QTest::newRow("mail given") << ""
                                << "hilfe@example.org" << true << "hilfe@example.org"
                                << QUrl(QStringLiteral("mailto:hilfe@example.org"));
}

void tst_Splash::links()
{
    QFETCH(QString, sURL);
    QFETCH(QString, sEMail);
    QFETCH(bool, fMail);
    QFETCH(QString, sShown);
    QFETCH(QUrl, expected);
    frmSplash form;
    form.pubInit(AppIcon(), false, sURL, sEMail);
    form.show();
    // The mouse events need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QLabel* pLink = fMail ? form.lblMail : form.lblWeb;
    QCOMPARE(pLink->text(), sShown);
    QCOMPARE(pLink->cursor().shape(), Qt::PointingHandCursor);

    // The recorder still holds the links of earlier rows.
    m_urls.vOpened.clear();
    // Other buttons must not open anything, so the right one is tried before the left.
    QTest::mouseClick(pLink, Qt::RightButton);
    QVERIFY(m_urls.vOpened.isEmpty());
    QTest::mouseClick(pLink, Qt::LeftButton);
    // Comparing whole lists also catches a link that is opened twice by one click.
    QCOMPARE(m_urls.vOpened, QList<QUrl>{expected});
    QVERIFY(form.isVisible());
}

// Tab reaches each link after OK, and Enter or the space bar opens it as
// the mouse does; the window stays open and OK keeps Enter while it has the
// focus. Each link has a German name for screen readers.
void tst_Splash::linksByKeyboard_data()
{
    QTest::addColumn<int>("nTabs");
    QTest::addColumn<int>("eKey");
    QTest::addColumn<QString>("sName");
    QTest::addColumn<QUrl>("expected");
    const QUrl web(QStringLiteral("https://example.org"));
    const QUrl mail(QStringLiteral("mailto:hilfe@example.org"));
    QTest::newRow("web, Enter") << 1 << int(Qt::Key_Return) << "Webseite" << web;
    QTest::newRow("web, space") << 1 << int(Qt::Key_Space) << "Webseite" << web;
    QTest::newRow("mail, Enter") << 2 << int(Qt::Key_Return) << "E-Mail an den Support" << mail;
    QTest::newRow("mail, number pad Enter")
        << 2 << int(Qt::Key_Enter) << "E-Mail an den Support" << mail;
}

void tst_Splash::linksByKeyboard()
{
    QFETCH(int, nTabs);
    QFETCH(int, eKey);
    QFETCH(QString, sName);
    QFETCH(QUrl, expected);
    frmSplash form;
    form.pubInit(AppIcon(), false, QStringLiteral("example.org"),
                 QStringLiteral("hilfe@example.org"));
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.cmdOK);
    for (int i = 0; i < nTabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* pLink = qobject_cast<QLabel*>(QApplication::focusWidget());
    QVERIFY(pLink == form.lblWeb || pLink == form.lblMail);
    QCOMPARE(pLink->accessibleName(), sName);
    // The link with the focus is marked.
    QVERIFY(pLink->autoFillBackground());
    m_urls.vOpened.clear();
    QTest::keyClick(pLink, Qt::Key(eKey));
    QCOMPARE(m_urls.vOpened, QList<QUrl>{expected});
    QVERIFY(form.isVisible());
    QCOMPARE(form.result(), 0);
    // Back on OK, Enter closes the window.
    for (int i = 0; i < 3 && QApplication::focusWidget() != form.cmdOK; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.cmdOK);
    QVERIFY(!pLink->autoFillBackground());
    QTest::keyClick(form.cmdOK, Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(m_urls.vOpened.size() == 1);
}

// What the main window's information command hands to the seam reaches the
// window: the owner, the icon, the notes' flag and the two link texts.
void tst_Splash::formData()
{
    // Declared before the form, so it is destroyed after it. In the other order the owner would
    // delete its child first and the unique_ptr would delete it again.
    QWidget owner;
    QVariantMap v;
    // Stored as QObject*, the type named here explicitly; a variant made directly from a QWidget*
    // would hold a different type.
    v.insert(QStringLiteral("oOwner"), QVariant::fromValue<QObject*>(&owner));
    v.insert(QStringLiteral("pIcon"), AppIcon());
    v.insert(QStringLiteral("fNoCopyrightInfo"), true);
    v.insert(QStringLiteral("sURL"), QStringLiteral("https://example.org/"));
    v.insert(QStringLiteral("sEMail"), QStringLiteral("hilfe@example.org"));
    std::unique_ptr<frmSplash> pForm = frmSplash::FromFormData(v);
    QCOMPARE(pForm->parentWidget(), &owner);
    QVERIFY(!pForm->picIcon->isHidden());
    QVERIFY(pForm->fraCopyright->isHidden());
    QCOMPARE(pForm->lblWeb->text(), QStringLiteral("https://example.org/"));
    QCOMPARE(pForm->lblMail->text(), QStringLiteral("hilfe@example.org"));

    // Without values the window is as the main window shows it: notes shown,
    // the designed links, no icon.
    QVariantMap empty;
    std::unique_ptr<frmSplash> pPlain = frmSplash::FromFormData(empty);
    QCOMPARE(pPlain->parentWidget(), nullptr);
    QVERIFY(!pPlain->fraCopyright->isHidden());
    QVERIFY(pPlain->picIcon->isHidden());
    QCOMPARE(pPlain->lblWeb->text(), qbx::WebAddress);
}

// A dark desktop palette must not put light text on the white upper part,
// nor text of the frame's own colour into the frames.
void tst_Splash::readableOnDarkDesktop()
{
    // Kept because the palette belongs to the whole application and the later tests must find it
    // unchanged.
    const QPalette previous = QApplication::palette();
    QPalette dark(QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    QApplication::setPalette(dark);
    frmSplash form;
    form.pubInit(AppIcon(), false, QString(), QString());
    // Restored before the first check, since a failing check leaves the function at once. The
    // colours read below must therefore have been fixed in the labels during pubInit().
    QApplication::setPalette(previous);

    // The upper labels keep black on white, whatever the desktop's palette.
    for (QLabel* p : {form.lblTitle, form.lblVersion}) {
        QCOMPARE(p->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(p->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    // The lower labels take the desktop's Base and Text colours. The palette gives WindowText 230
    // and Text 220, so the value 220 tells which of the two was used.
    for (QLabel* p : {form.lbInfo[0], form.lblCopyright}) {
        const QPalette pal = p->palette();
        QCOMPARE(pal.color(QPalette::Window), QColor(30, 30, 30));
        QCOMPARE(pal.color(QPalette::WindowText), QColor(220, 220, 220));
    }
}

void tst_Splash::keysClose_data()
{
    QTest::addColumn<int>("lKey");
    QTest::addColumn<int>("lResult");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

// OK is the default and the cancel button: Enter and Esc both close.
void tst_Splash::keysClose()
{
    QFETCH(int, lKey);
    QFETCH(int, lResult);
    frmSplash form;
    form.pubInit(AppIcon(), false, QString(), QString());
    // A new dialog's result is 0, the same as Rejected, so Esc would seem to work without setting
    // anything. -1 is neither of the two expected results.
    form.setResult(-1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The key goes to the window and not to the button, so the test covers the dialog's own key
    // handling.
    QTest::keyClick(&form, Qt::Key(lKey));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), lResult);
}

// The icon comes from the library's own resources in every size the desktop
// asks for, and becomes every window's icon.
void tst_Splash::programIcon()
{
    const QIcon icon = AppIcon();
    const QList<QSize> vSizes = icon.availableSizes();
    for (int lSize : {16, 22, 24, 32, 48, 64, 128, 256})
        QVERIFY2(vSizes.contains(QSize(lSize, lSize)), qPrintable(QString::number(lSize)));
    QVERIFY(!icon.pixmap(32).isNull());
    // No icon theme to look in: an installed Quillbox would otherwise lend
    // its theme icon (tst_appicon covers that case).
    QIcon::setThemeSearchPaths({});
    SetAppIcon();
    QCOMPARE(QApplication::windowIcon().availableSizes(), vSizes);
    QWidget window;
    QCOMPARE(window.windowIcon().availableSizes(), vSizes);
}

// Both classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// after them for their slots to be found.
QBX_TEST_MAIN(tst_Splash)
#include "tst_splash.moc"
