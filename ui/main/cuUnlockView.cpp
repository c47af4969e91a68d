/*
 * Builds the panel that asks for the password while the program is locked, and passes the user's
 * wish on as the signals Unlock and Quit without checking anything itself. A round begins with
 * Start, which stores the path, empties the field and focuses it. The receiver of Unlock can then
 * fetch the text with Password, and call SelectPassword for another try or Wipe to clear it. The
 * full path stays in m_sDataFile, because the label holds a shortened form that is cut again at
 * each resize.
 */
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
    pFrame->setMaximumWidth(520);
    pFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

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
    // With Ignored the text's own width does not count in the layout. Otherwise a long path would
    // widen the frame, and the width to which ShowPath shortens would depend on the text it had
    // just set.
    lblPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* pPrompt = new QLabel(
        QStringLiteral("Bitte geben Sie Ihr Kennwort ein, um die Daten zu entsperren."), pFrame);
    pPrompt->setWordWrap(true);
    txtPW = new cuPasswordEdit(pFrame);
    txtPW->setObjectName(QStringLiteral("txtPW"));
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

    // The frame sits in the middle cell of a 3 by 3 grid. Spare height is shared 1 to 2, so 300
    // spare pixels put 100 above the frame and 200 below it.
    auto* pOuter = new QGridLayout(this);
    pOuter->addWidget(pFrame, 1, 1);
    pOuter->setRowStretch(0, 1);
    pOuter->setRowStretch(2, 2);
    pOuter->setColumnStretch(0, 1);
    pOuter->setColumnStretch(2, 1);

    setTabOrder(txtPW, cmdUnlock);
    setTabOrder(cmdUnlock, cmdQuit);

    // textChanged also reports changes made by the program, so the button goes off again when the
    // field is emptied, not just when the user deletes the text.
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
    txtPW->Wipe();
}

void cuUnlockView::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    ShowPath();
}

// Shortened in the middle to the label's width; the whole path in its tip.
void cuUnlockView::ShowPath()
{
    lblPath->setToolTip(m_sDataFile);
    // The lower bound of 40 pixels keeps a readable piece of the path while the label has little
    // or no width yet; a later resize shortens it to the real width.
    const int lWidth = qMax(40, lblPath->width());
    lblPath->setText(lblPath->fontMetrics().elidedText(m_sDataFile, Qt::ElideMiddle, lWidth));
}
