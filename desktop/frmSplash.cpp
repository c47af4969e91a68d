/*
 * Builds the information window from positions given in twips, converted to pixels with the
 * screen's resolution. The constructor creates the widgets, enlarges labels whose text does not
 * fit and then fixes the window's size; pubInit afterwards adapts icon, notes and link texts to
 * the caller's wishes. FromForm joins both steps, and the runner set up by Register shows the
 * result modally. Clicks and keys on the two link labels arrive through eventFilter, which opens
 * the address made from the label's text.
 */
#include "frmSplash.h"

#include "mConst.h"
#include "mFwModal.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#ifndef QBX_VERSION_MAJOR
// Used when the build defines no version; the window then shows "Version 0.0.000". Only the major
// number is tested, so a build must define all three together.
#define QBX_VERSION_MAJOR 0
#define QBX_VERSION_MINOR 0
#define QBX_VERSION_PATCH 0
#endif

namespace {

const QString Caption = QStringLiteral("Über ...");
const QString Copyright = QStringLiteral("Copyright © 2026 Tessmark");
const QString Note0 = QStringLiteral("Dieses Programm wird Ihnen kostenlos und \"wie es ist\" zur "
                                     "Verfügung gestellt. Sie nutzen es auf eigenes Risiko.");
const QString Note1 = QStringLiteral(
    "Unerlaubte Vervielfältigung und unerlaubter Vertrieb werden strafrechtlich verfolgt.");
const QColor LinkColour(112, 142, 192);
const QColor SeparatorColour(128, 128, 128);

// Designed places in twips.
constexpr int WindowWidth = 3885;
constexpr int IconLeft = 180;
constexpr int TitleLeft = 780;
constexpr int AboutTop = 1740;
// Measured inside fraAbout, not from the window's top. With ButtonHeight it gives the frame's
// height: 1245 + 975 = 2220 twips, or 148 pixels at 96 dpi.
constexpr int ButtonTop = 1245;
constexpr int ButtonHeight = 975;
constexpr int FrameWidth = 3675;
constexpr int ClientMargin = 50;

QFont Tahoma(double dPoints, bool fBold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(dPoints);
    font.setBold(fBold);
    return font;
}

} // namespace

frmSplash::frmSplash(QWidget* pOwner) : QDialog(pOwner)
{
    setObjectName(QStringLiteral("frmSplash"));
    // Must run before the first Place, which converts with these values. Without a screen the 96
    // dpi from the header stay.
    if (QScreen* pScreen = screen()) {
        m_dDpiX = pScreen->logicalDotsPerInchX();
        m_dDpiY = pScreen->logicalDotsPerInchY();
    }
    // No close box: the window ends with OK, Enter or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(Caption);
    setFont(Tahoma(8.25));
    setAutoFillBackground(true);
    // The upper part is white whatever the desktop's colours, so its texts
    // must be dark whatever they are too.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    // Created bottom-most first: the picture lies under icon, title and version.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/quillbox/splash-decoration.png")));
    Image1->setScaledContents(true);
    Place(Image1, 180, 240, 3570, 1110);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    // The filled background hides the part of Image1 that lies under the icon.
    picIcon->setAutoFillBackground(true);
    Place(picIcon, IconLeft, 120, 480, 480);

    lblTitle = new QLabel(qbx::AppTitle, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(Tahoma(12, true));
    Place(lblTitle, TitleLeft, 60, 2985, 360);

    lblVersion =
        new QLabel(VersionText(QBX_VERSION_MAJOR, QBX_VERSION_MINOR, QBX_VERSION_PATCH), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    Place(lblVersion, TitleLeft, 420, 3885, 225);

    QFont linkFont = Tahoma(8.25);
    linkFont.setUnderline(true);
    // Starts from the window's own palette set above, so only the text colour differs from the
    // other labels.
    QPalette linkPal = palette();
    linkPal.setColor(QPalette::WindowText, LinkColour);
    lblWeb = new QLabel(qbx::WebAddress, this);
    lblWeb->setObjectName(QStringLiteral("lblWeb"));
    lblMail = new QLabel(qbx::SupportEMail, this);
    lblMail->setObjectName(QStringLiteral("lblMail"));
    lblMail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* pLink : {lblWeb, lblMail}) {
        pLink->setFont(linkFont);
        pLink->setPalette(linkPal);
        pLink->setCursor(Qt::PointingHandCursor);
        // Reachable by Tab and opened with Enter or the space bar, as the
        // mouse opens them; the highlight shows which one has the focus.
        pLink->setFocusPolicy(Qt::StrongFocus);
        pLink->setAutoFillBackground(false);
        // A plain QLabel without link markup does not report clicks, so mouse, key and focus
        // events are caught in eventFilter.
        pLink->installEventFilter(this);
    }
    lblWeb->setAccessibleName(QStringLiteral("Webseite"));
    lblMail->setAccessibleName(QStringLiteral("E-Mail an den Support"));
    Place(lblWeb, 240, 1380, 1635, 255);
    Place(lblMail, 1860, 1380, 1815, 255);

    fraAbout = NewFrame(this);
    fraAbout->setObjectName(QStringLiteral("fraAbout"));
    Place(fraAbout, 120, AboutTop, FrameWidth, ButtonTop + ButtonHeight);

    fraCopyright = NewFrame(fraAbout);
    fraCopyright->setObjectName(QStringLiteral("fraCopyright"));
    Place(fraCopyright, 0, 60, FrameWidth, 1095);
    AddSeparator(fraCopyright);
    const QString notes[2] = {Note0, Note1};
    const int noteTops[2] = {180, 600};
    const int noteWidths[2] = {3615, 3555};
    for (int i = 0; i < 2; ++i) {
        lbInfo[i] = new QLabel(notes[i], fraCopyright);
        lbInfo[i]->setObjectName(QStringLiteral("lbInfo%1").arg(i));
        lbInfo[i]->setWordWrap(true);
        lbInfo[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lbInfo[i]->setFont(Tahoma(6.75));
        Place(lbInfo[i], 60, noteTops[i], noteWidths[i], 375);
    }

    fraButton = NewFrame(fraAbout);
    fraButton->setObjectName(QStringLiteral("fraButton"));
    Place(fraButton, 0, ButtonTop, FrameWidth, ButtonHeight);
    AddSeparator(fraButton);
    lblCopyright = new QLabel(Copyright, fraButton);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    Place(lblCopyright, 60, 180, 3495, 195);
    cmdOK = new QPushButton(QStringLiteral("&OK"), fraButton);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    Place(cmdOK, 1170, 540, 1095, 375);
    // Enter presses the default button; Esc rejects, which closes the window too.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // The links accept focus too; this makes the button the one that has it when the window opens.
    cmdOK->setFocus();
    setTabOrder(cmdOK, lblWeb);
    setTabOrder(lblWeb, lblMail);

    // Runs after all widgets exist, because a growing note moves its siblings and enlarges the
    // frames around it. FitHeight comes last since it reads the final height of fraAbout.
    for (QLabel* pLabel :
         {lblTitle, lblVersion, lblWeb, lblMail, lbInfo[0], lbInfo[1], lblCopyright})
        FitToText(pLabel);
    FitHeight();
}

QString frmSplash::VersionText(int lMajor, int lMinor, int lRevision)
{
    // The revision is padded, not cut: 1, 2, 7 gives "Version 1.2.007", 1, 2, 950 gives "Version
    // 1.2.950 (Beta)", and a revision of 1000 keeps its four digits.
    QString s = QStringLiteral("Version %1.%2.%3")
                    .arg(lMajor)
                    .arg(lMinor)
                    .arg(lRevision, 3, 10, QLatin1Char('0'));
    if (lRevision >= 900)
        s += QStringLiteral(" (Beta)");
    return s;
}

void frmSplash::pubInit(const QIcon& pIcon, bool fNoCopyrightInfo, const QString& sURL,
                        const QString& sEMail)
{
    setWindowTitle(Caption);
    // The button frame takes the place of the notes and fraAbout shrinks to end with it. At 96 dpi
    // that is 4 + 65 = 69 pixels instead of 148. Hiding alone would leave a gap, as no layout
    // manages these widgets.
    if (fNoCopyrightInfo) {
        fraCopyright->hide();
        fraButton->move(0, fraCopyright->y());
        fraAbout->resize(fraAbout->width(), fraButton->y() + fraButton->height());
    }
    // Needed after fraAbout has shrunk, because the window has a fixed size and would otherwise
    // keep its old height.
    FitHeight();
    if (pIcon.isNull()) {
        picIcon->hide();
        lblTitle->move(picIcon->x(), lblTitle->y());
        lblVersion->move(picIcon->x(), lblVersion->y());
    } else {
        setWindowIcon(pIcon);
        // Passing the pixel ratio gets an image with enough pixels for a high-density screen.
        picIcon->setPixmap(pIcon.pixmap(picIcon->size(), devicePixelRatio()));
    }
    // LinkUrl reads the label, so a replaced text changes both what is shown and what is opened.
    if (!sURL.isEmpty())
        lblWeb->setText(sURL);
    if (!sEMail.isEmpty())
        lblMail->setText(sEMail);
    // The constructor fitted the labels to the built-in texts; a replaced one may be longer.
    FitToText(lblWeb);
    FitToText(lblMail);
}

void frmSplash::Register()
{
    // The pointer keeps the window alive during exec and destroys it when the runner returns. The
    // result is the dialog code: 1 after OK, 0 after Esc.
    fwRegisterTypedForm<qbx::SplashForm>([](qbx::SplashForm& form) {
        std::unique_ptr<frmSplash> pForm = FromForm(form);
        return pForm->exec();
    });
}

std::unique_ptr<frmSplash> frmSplash::FromForm(const qbx::SplashForm& form)
{
    // An owner that is null or no widget gives a window without a parent. Otherwise the parent is
    // the owner's top-level window; Qt deletes children with their parent, so the returned pointer
    // must be released before that window goes.
    auto* pOwner = qobject_cast<QWidget*>(form.oOwner.data());
    auto pForm = std::make_unique<frmSplash>(pOwner ? pOwner->window() : nullptr);
    pForm->pubInit(form.pIcon, form.fNoCopyrightInfo, form.sURL, form.sEMail);
    return pForm;
}

std::unique_ptr<frmSplash> frmSplash::FromFormData(const QVariantMap& vData)
{
    // Converts the map to the typed form first, so both entry points prepare the window in the
    // same way.
    qbx::SplashForm form;
    form.Read(vData);
    return FromForm(form);
}

int frmSplash::TwipsX(int lTwips) const
{
    // An inch has 1440 twips: 180 twips are 12 pixels at 96 dpi and 15 at 120 dpi. Fractions are
    // rounded, so 50 twips at 96 dpi become 3 pixels.
    return qRound(lTwips * m_dDpiX / 1440.0);
}

int frmSplash::TwipsY(int lTwips) const
{
    return qRound(lTwips * m_dDpiY / 1440.0);
}

QUrl frmSplash::LinkUrl(const QLabel* pLink) const
{
    if (pLink == lblMail)
        return QUrl(QStringLiteral("mailto:") + lblMail->text());
    // A bare host name ("www.tessmark.de") is a web address.
    QUrl url(lblWeb->text());
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("https://") + lblWeb->text());
    return url;
}

bool frmSplash::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    auto* pLink = qobject_cast<QLabel*>(pWatched);
    // Events of other objects go to the base class untouched.
    if (!pLink || (pLink != lblWeb && pLink != lblMail))
        return QDialog::eventFilter(pWatched, pEvent);
    switch (pEvent->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(pEvent)->button() == Qt::LeftButton) {
            OpenLink(LinkUrl(pLink));
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // The Enter key of the number pad carries KeypadModifier, so that one is ignored; with
        // Shift, Ctrl or Alt the link does not open.
        if ((pKey->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter ||
             pKey->key() == Qt::Key_Space)) {
            OpenLink(LinkUrl(pLink));
            // Ends the event here. Passed on, Enter would reach the dialog and press the default
            // button, closing the window.
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // The link with the focus stands in the selection's colours.
        const bool fFocus = pEvent->type() == QEvent::FocusIn;
        QPalette pal = pLink->palette();
        // Set on losing the focus as well, but without effect then, because the background is
        // painted only while setAutoFillBackground is on.
        pal.setColor(QPalette::Window, palette().color(QPalette::Highlight));
        pal.setColor(QPalette::WindowText,
                     fFocus ? palette().color(QPalette::HighlightedText) : LinkColour);
        pLink->setPalette(pal);
        pLink->setAutoFillBackground(fFocus);
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void frmSplash::Place(QWidget* pWidget, int lLeft, int lTop, int lWidth, int lHeight)
{
    pWidget->setGeometry(TwipsX(lLeft), TwipsY(lTop), TwipsX(lWidth), TwipsY(lHeight));
}

QFrame* frmSplash::NewFrame(QWidget* pParent)
{
    auto* pFrame = new QFrame(pParent);
    pFrame->setFrameShape(QFrame::NoFrame);
    pFrame->setAutoFillBackground(true);
    // The system's window colour is the background of text boxes and lists;
    // their text colour goes with it.
    const QPalette system;
    // The default-constructed palette above is the application's; the window's own was changed to
    // white and black and would give the frames the wrong colours on a dark desktop.
    QPalette pal = pFrame->palette();
    pal.setColor(QPalette::Window, system.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, system.color(QPalette::Text));
    pFrame->setPalette(pal);
    return pFrame;
}

void frmSplash::AddSeparator(QFrame* pFrame)
{
    auto* pLine = new QWidget(pFrame);
    pLine->setAutoFillBackground(true);
    QPalette pal = pLine->palette();
    pal.setColor(QPalette::Window, SeparatorColour);
    pLine->setPalette(pal);
    // The width is the difference of two converted edges, so the right end falls on the pixel of
    // 3600 twips: 240 - 4 = 236 at 96 dpi. The height is one pixel at any resolution.
    pLine->setGeometry(TwipsX(60), TwipsY(60), TwipsX(3600) - TwipsX(60), 1);
}

void frmSplash::FitToText(QLabel* pLabel)
{
    // The places are designed for Tahoma; a substitute font that runs wider
    // must not cut a text off. A wrapped note grows downwards and pushes what
    // lies below it down, a single line grows away from its alignment.
    if (pLabel->wordWrap()) {
        // The width stays as designed; only the height needed at that width counts.
        const int lNeeded = pLabel->heightForWidth(pLabel->width());
        if (lNeeded > pLabel->height())
            Grow(pLabel, lNeeded - pLabel->height());
        return;
    }
    const int lNeeded = pLabel->sizeHint().width();
    if (lNeeded <= pLabel->width())
        return;
    QRect r = pLabel->geometry();
    if (pLabel->alignment() & Qt::AlignRight)
        r.setLeft(qMax(0, r.right() + 1 - lNeeded));
    else
        r.setWidth(qMax(r.width(), qMin(lNeeded, pLabel->parentWidget()->width() - r.left())));
    pLabel->setGeometry(r);
}

void frmSplash::Grow(QWidget* pWidget, int lBy)
{
    QWidget* pParent = pWidget->parentWidget();
    // Taken before anything moves, since it decides which siblings lie below and must be shifted.
    const int lBottom = pWidget->geometry().bottom();
    for (QObject* pChild : pParent->children()) {
        auto* pSibling = qobject_cast<QWidget*>(pChild);
        if (pSibling && pSibling != pWidget && pSibling->y() > lBottom)
            pSibling->move(pSibling->x(), pSibling->y() + lBy);
    }
    pWidget->resize(pWidget->width(), pWidget->height() + lBy);
    // Repeats the step one level up until the window itself is the parent. If the first note needs
    // 8 more pixels, the second moves down 8, fraCopyright grows by 8, fraButton moves down 8 and
    // fraAbout grows by 8. The window follows only with FitHeight.
    if (pParent != this)
        Grow(pParent, lBy);
}

// Call it after any change to the height of fraAbout. With unchanged texts at 96 dpi the height is
// 116 + 148 + 3 = 267 pixels.
void frmSplash::FitHeight()
{
    // The client area ends a little below the lower frame.
    setFixedSize(TwipsX(WindowWidth), fraAbout->y() + fraAbout->height() + TwipsY(ClientMargin));
}

// The desktop chooses the program by the scheme, which is why LinkUrl adds one to a bare host
// name.
void frmSplash::OpenLink(const QUrl& url)
{
    // A link the desktop cannot open leaves the window as it is; there is
    // nothing the user could do about it here.
    QDesktopServices::openUrl(url);
}
