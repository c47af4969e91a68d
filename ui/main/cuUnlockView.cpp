#include "cuUnlockView.h"

#include "cuPasswordEdit.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

cuUnlockView::cuUnlockView(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("UnlockView"));

    auto* pFrame = new QFrame(this);
    pFrame->setFrameShape(QFrame::StyledPanel);
    // Room for a path of a usual depth on one or two lines; on a narrow
    // window the panel gives way down to the width of its buttons.
    pFrame->setMaximumWidth(fontMetrics().averageCharWidth() * 90);
    pFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* pIcon = new QLabel(pFrame);
    const int lIcon = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    pIcon->setPixmap(QApplication::windowIcon().pixmap(lIcon, lIcon));
    auto* pTitle = new QLabel(QStringLiteral("Quillbox! ist gesperrt."), pFrame);
    QFont bold = pTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    pTitle->setFont(bold);

    auto* pFileLabel = new QLabel(QStringLiteral("Datendatei:"), pFrame);
    lblPath = new QLabel(pFrame);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setTextInteractionFlags(Qt::NoTextInteraction);
    lblPath->setTextFormat(Qt::PlainText);
    lblPath->setWordWrap(true);
    lblPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pFileLabel->setBuddy(lblPath);

    auto* pPrompt = new QLabel(
        QStringLiteral("Bitte geben Sie Ihr Kennwort ein, um die Daten zu entsperren."), pFrame);
    pPrompt->setWordWrap(true);
    txtPW = new cuPasswordEdit(pFrame);
    txtPW->setObjectName(QStringLiteral("txtPW"));
    txtPW->setAccessibleName(QStringLiteral("Kennwort"));
    pPrompt->setBuddy(txtPW);

    cmdUnlock = new QPushButton(QStringLiteral("&Entsperren"), pFrame);
    cmdUnlock->setObjectName(QStringLiteral("cmdUnlock"));
    cmdUnlock->setEnabled(false);
    cmdQuit = new QPushButton(QStringLiteral("&Beenden"), pFrame);
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));

    auto* pHead = new QHBoxLayout;
    pHead->addWidget(pIcon);
    pHead->addWidget(pTitle, 1);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(cmdUnlock);
    pButtons->addWidget(cmdQuit);

    auto* pInner = new QVBoxLayout(pFrame);
    pInner->addLayout(pHead);
    pInner->addSpacing(8);
    pInner->addWidget(pFileLabel);
    pInner->addWidget(lblPath);
    pInner->addSpacing(8);
    pInner->addWidget(pPrompt);
    pInner->addWidget(txtPW);
    pInner->addSpacing(8);
    pInner->addLayout(pButtons);

    auto* pOuter = new QGridLayout(this);
    pOuter->addWidget(pFrame, 1, 1);
    pOuter->setRowStretch(0, 1);
    pOuter->setRowStretch(2, 2);
    pOuter->setColumnStretch(0, 1);
    pOuter->setColumnStretch(1, 8);
    pOuter->setColumnStretch(2, 1);

    setTabOrder(txtPW, cmdUnlock);
    setTabOrder(cmdUnlock, cmdQuit);

    connect(txtPW, &QLineEdit::textChanged, this,
            [this](const QString& s) { cmdUnlock->setEnabled(!s.isEmpty()); });
    // Enter in the field is "Entsperren", as the default button of a dialog.
    connect(txtPW, &QLineEdit::returnPressed, this, [this] {
        if (cmdUnlock->isEnabled())
            emit Unlock();
    });
    connect(cmdUnlock, &QPushButton::clicked, this, &cuUnlockView::Unlock);
    connect(cmdQuit, &QPushButton::clicked, this, &cuUnlockView::Quit);
}

void cuUnlockView::Start(const QString& sDataFile)
{
    m_sDataFile = sDataFile;
    ShowPath();
    Wipe();
    txtPW->setFocus(Qt::OtherFocusReason);
}

void cuUnlockView::SelectPassword()
{
    txtPW->setFocus(Qt::OtherFocusReason);
    txtPW->selectAll();
}

QString cuUnlockView::Password() const
{
    return txtPW->TakeText();
}

void cuUnlockView::Wipe()
{
    // The field empties itself without telling anyone; "Entsperren" waits
    // for the next typing again.
    txtPW->Wipe();
    cmdUnlock->setEnabled(false);
}

QString cuUnlockView::WrappablePath(const QString& sPath)
{
    // A zero-width space after each slash lets the label break the path into
    // lines there (as at its blanks) instead of cutting a part of it off.
    QString s = sPath;
    s.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return s;
}

// The whole path, wrapped at its slashes to the panel's width; the tool tip
// and the screen reader get it in one piece.
void cuUnlockView::ShowPath()
{
    lblPath->setToolTip(m_sDataFile);
    lblPath->setAccessibleName(m_sDataFile);
    lblPath->setText(WrappablePath(m_sDataFile));
}
