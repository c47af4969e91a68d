/*
 * Builds a small German window that reports why the framework failed to start, with scrolling
 * text, a quit button and two links. The constructor creates the widgets once, with the dialog as
 * their parent; SetError then fills caption and text and can be called again, because it replaces
 * both. The quit button ends the dialog as rejected, and clicks on the links reach the desktop
 * through OpenLink.
 */
#include "fuFwCore.h"

#include "mConst.h"
#include "mTwips.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// SetError builds each caption from this text and not from the current title, so a second call
// does not string two numbers together.
const QString DesignCaption = QStringLiteral("Tessmark Framework Fehler Nr.");

QLabel* MakeLink(const QString& sText, QWidget* pParent)
{
    auto* pLabel = new QLabel(sText, pParent);
    pLabel->setCursor(Qt::PointingHandCursor);
    pLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return pLabel;
}
} // namespace

fuFwCore::fuFwCore(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("fuFwCore"));
    setWindowTitle(DesignCaption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The white of a page: the palette's base colour with its text colour,
    // so that the window reads on a dark theme too.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // A twip is 1/1440 inch, so at 96 dpi 5760 by 4905 twips are 384 by 327 pixels. The size is
    // fixed; longer text scrolls in Text1.
    setFixedSize(TwipsToPixels(5760, this), TwipsToPixels(4905, this));

    auto* pLayout = new QVBoxLayout(this);
    auto* pLabel = new QLabel(
        QStringLiteral("Beim Initialisieren des Tessmark Frameworks ist ein Fehler aufgetreten:"),
        this);
    // The fixed width and a substitute for Tahoma may not hold the line.
    pLabel->setWordWrap(true);
    pLayout->addWidget(pLabel);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pLayout->addWidget(Text1, 1);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    cmdQuit = new QPushButton(QStringLiteral("&Beenden"), this);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit->setDefault(true);
    // Quitting gives the same dialog result as Esc: QDialog::Rejected.
    connect(cmdQuit, &QPushButton::clicked, this, &QDialog::reject);
    pButtons->addWidget(cmdQuit);
    pLayout->addLayout(pButtons);

    auto* pLinks = new QHBoxLayout;
    lblWeb = MakeLink(qbx::WebAddress, this);
    lblWeb->setObjectName(QStringLiteral("lblWeb"));
    lblMail = MakeLink(qbx::SupportEMail, this);
    lblMail->setObjectName(QStringLiteral("lblMail"));
    lblMail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pLinks->addWidget(lblWeb);
    pLinks->addWidget(lblMail, 1);
    pLayout->addLayout(pLinks);

    // The href "web" is only a marker that makes the label emit linkActivated; the slot ignores it
    // and opens WebPage, which unlike the shown address carries a scheme.
    connect(lblWeb, &QLabel::linkActivated, this, [this] { OpenLink(qbx::WebPage); });
    // Links in the palette's link colour.
    lblWeb->setText(QStringLiteral("<a href=\"web\">%1</a>").arg(qbx::WebAddress.toHtmlEscaped()));
    lblMail->setText(
        QStringLiteral("<a href=\"mail\">%1</a>").arg(qbx::SupportEMail.toHtmlEscaped()));
    connect(lblMail, &QLabel::linkActivated, this,
            [this] { OpenLink(QStringLiteral("mailto:") + qbx::SupportEMail); });
}

void fuFwCore::SetError(int lNumber, const QString& sSource, const QString& sDescription)
{
    setWindowTitle(DesignCaption + QLatin1Char(' ') + QString::number(lNumber));
    QString sText = QStringLiteral("Quelle: ") + sSource + QStringLiteral("\n\n") + sDescription;
    // Source "A" and description "B\r\nC" give "Quelle: A", an empty line, "B" and "C".
    Text1->setPlainText(sText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString fuFwCore::ErrorText() const
{
    return Text1->toPlainText();
}

void fuFwCore::OpenLink(const QString& sTarget)
{
    // A link that cannot be opened is not worth a second error window.
    QDesktopServices::openUrl(QUrl(sTarget));
}
