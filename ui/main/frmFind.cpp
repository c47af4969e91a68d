#include "frmFind.h"

#include "IFindHost.h"
#include "cuDataFileSections.h"
#include "cuFilterEdit.h"
#include "cuFoldedFinder.h"
#include "muFwHlp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
const QString ClassName = QStringLiteral("frmFind");
const QString CaptionSearch = QStringLiteral("&Suchen");
const QString CaptionSearchOn = QStringLiteral("&Weitersuchen");
const QString AllSearched = QStringLiteral("Alle Datensätze wurden durchsucht.");

// Positions and sizes are designed in twips (1/1440 inch); at 96 dpi that is
// 15 twips to a pixel.
int Px(int lTwips, const QWidget* pWidget)
{
    const QScreen* pScreen = pWidget->screen();
    const qreal dpi = pScreen ? pScreen->logicalDotsPerInch() : 96.0;
    return qRound(lTwips * dpi / 1440.0);
}

QRect PxRect(int lLeft, int lTop, int lWidth, int lHeight, const QWidget* pWidget)
{
    return QRect(Px(lLeft, pWidget), Px(lTop, pWidget), Px(lWidth, pWidget), Px(lHeight, pWidget));
}

// The width a push button needs to show sCaption in full.
int ButtonWidth(const QPushButton* pButton, const QString& sCaption)
{
    QStyleOptionButton opt;
    opt.initFrom(pButton);
    opt.text = sCaption;
    if (pButton->isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    const QSize text = pButton->fontMetrics().size(Qt::TextShowMnemonic, sCaption);
    return pButton->style()->sizeFromContents(QStyle::CT_PushButton, &opt, text, pButton).width();
}

QFont SegoeUi(qreal rPoints)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(rPoints);
    return font;
}
} // namespace

frmFind::frmFind(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(ClassName);
    setWindowTitle(QStringLiteral("Suchen"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(SegoeUi(9.75));

    Label1 = new QLabel(QStringLiteral("Suchen nach"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(SegoeUi(8.25));

    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setAccessibleName(QStringLiteral("Suchen nach"));
    Label1->setBuddy(txtFind);

    cmdSearch = new QPushButton(CaptionSearch, this);
    cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    cmdSearch->setDefault(true);
    cmdSearch->setEnabled(false);

    cmdCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    setTabOrder(txtFind, cmdSearch);
    setTabOrder(cmdSearch, cmdCancel);
    txtFind->setFocus();

    connect(txtFind, &QLineEdit::textChanged, this, &frmFind::txtFind_Change);
    connect(cmdSearch, &QPushButton::clicked, this, &frmFind::cmdSearch_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    PlaceControls();
}

void frmFind::pubInit(IFindHost& frm)
{
    m_frmMain = &frm;
    QWidget* pOwner = frm.Owner();
    if (pOwner && parentWidget() != pOwner) {
        setParent(pOwner, windowFlags());
        PlaceControls();
    }
}

void frmFind::BringToFront()
{
    show();
    raise();
    activateWindow();
    txtFind->setFocus(Qt::OtherFocusReason);
}

void frmFind::Wipe()
{
    cuFilterEdit::WipeField(*txtFind);
    cmdSearch->setEnabled(false);
    ResetSearch();
}

void frmFind::PlaceControls()
{
    setFixedSize(Px(3840, this), Px(1425, this));
    Label1->setGeometry(PxRect(300, 180, 2595, 255, this));
    txtFind->setGeometry(PxRect(300, 420, 3375, 330, this));
    cmdSearch->setGeometry(PxRect(480, 900, 1275, 375, this));
    cmdCancel->setGeometry(PxRect(1980, 900, 1275, 375, this));

    // The buttons are designed for Segoe UI; a wider substitute would cut off
    // "Weitersuchen". Then both grow alike and stay centred where they were.
    const int lNeeded =
        qMax(ButtonWidth(cmdSearch, CaptionSearchOn), ButtonWidth(cmdCancel, cmdCancel->text()));
    const int lWidth = cmdSearch->width();
    if (lNeeded > lWidth) {
        const int lGap = cmdCancel->x() - cmdSearch->x() - lWidth;
        const int lCentre = (cmdSearch->x() + cmdCancel->x() + lWidth) / 2;
        const int lLeft = qMax(0, qMin(lCentre - lNeeded - lGap / 2, width() - 2 * lNeeded - lGap));
        cmdSearch->setGeometry(lLeft, cmdSearch->y(), lNeeded, cmdSearch->height());
        cmdCancel->setGeometry(lLeft + lNeeded + lGap, cmdCancel->y(), lNeeded,
                               cmdCancel->height());
    }
}

void frmFind::keyPressEvent(QKeyEvent* pEvent)
{
    // Esc closes nothing here: "Abbrechen" is not the cancel button.
    if (pEvent->key() == Qt::Key_Escape && pEvent->modifiers() == Qt::NoModifier) {
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void frmFind::txtFind_Change()
{
    cmdSearch->setEnabled(!txtFind->text().isEmpty());
    ResetSearch();
}

void frmFind::cmdSearch_Click()
{
    if (!m_frmMain || txtFind->text().isEmpty())
        return;
    try {
        if (SearchStep())
            return;
        fwMsgBox(0, tmfw::MbOk | tmfw::MbIconInformation, {}, AllSearched);
    } catch (...) {
        // An entry renamed or deleted behind the list line lands here as
        // message 1154; the search starts afresh after the report.
        fwErrShow(ClassName, QStringLiteral("cmdSearch"));
    }
    ResetSearch();
}

// One step from m_lEntry/m_lStart on. True when it ended at a place found or
// at a refused write-back; false when the list was searched to its end.
bool frmFind::SearchStep()
{
    const QString sFind = txtFind->text();
    if (!m_frmMain->WriteBack())
        return true;

    const int lCount = m_frmMain->ListCount();
    if (m_lEntry == -1) {
        if (lCount > 0)
            m_frmMain->SelectListLine(0);
        m_lEntry = 0;
    }

    const qbx::cuFoldedFinder finder(sFind);
    cuDataFileSections& sections = m_frmMain->Sections();
    for (int i = m_lEntry; i < lCount; ++i) {
        // Searched in place: a step over 100,000 entries must not copy their texts.
        const cuDataFileSection& entry = sections.Item(m_frmMain->ListText(i));

        if (finder.IndexIn(entry.Name(), 0) >= 0) {
            m_lStart = 1;
            m_frmMain->SelectListLine(i);
            m_lEntry = i + 1;
            cmdSearch->setText(CaptionSearchOn);
            return true;
        }

        if (m_lStart < 1)
            m_lStart = 1;
        // Only a text that holds a hit is decoded to find where.
        if (!finder.In(QByteArrayView(entry.ValueUtf8()))) {
            m_lStart = 1;
            continue;
        }
        const qsizetype lPos = finder.IndexIn(entry.Value(), m_lStart - 1);
        if (lPos >= 0) {
            m_frmMain->SelectListLine(i);
            m_lStart = lPos + 2;
            m_lEntry = i;
            cmdSearch->setText(CaptionSearchOn);
            m_frmMain->SelectText(int(lPos), int(sFind.size()));
            m_frmMain->ShowHit();
            return true;
        }
        m_lStart = 1;
    }
    return false;
}

void frmFind::ResetSearch()
{
    cmdSearch->setText(CaptionSearch);
    m_lEntry = -1;
    m_lStart = 1;
}
