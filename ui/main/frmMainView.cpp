// View settings and the notification area of the main window: the fonts, the
// divider, the option to minimise into the notification area, the search
// command, help and information.
#include "frmMain.h"

#include "cuAppEx.h"
#include "cuAppExRegistry.h"
#include "cuFwInit.h"
#include "cuFwTrayWrapper.h"
#include "cuMainFindHost.h"
#include "cuSectionList.h"
#include "frmFind.h"
#include "mConst.h"
#include "mForms.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QAction>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>

#include <cmath>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");
const QString KeyMainForm = QStringLiteral("MainForm");
const QString KeyFontListBox = QStringLiteral("MainForm\\FontListBox");
const QString KeyFontTextBox = QStringLiteral("MainForm\\FontTextBox");
constexpr int RegNumber = 4;
constexpr int RegText = 1;
constexpr int MinPaneTwips = 2000;

// "WindowPositions\frmMain": where the window's position lives, beside it the divider.
QString KeyWindowPos(const QString& sFormName)
{
    return qbx::FormPosSubKey + QLatin1Char('\\') + sFormName;
}

int ReadNumber(const QString& sKey, const QString& sValue, int lDefault)
{
    return TheAppEx()
        .Registry()
        .GetSetting(sKey, sValue, HKEY_CURRENT_USER, lDefault, true)
        .toInt();
}

void SaveNumber(const QString& sKey, const QString& sValue, int lValue)
{
    TheAppEx().Registry().SaveSetting(sKey, sValue, HKEY_CURRENT_USER, lValue, RegNumber, true);
}

// A stored font that is not installed here (settings from another machine)
// is taken only when fontconfig puts a font that can show Latin text in its
// place; else the text would be boxes or symbols, and the desktop's own font
// of that kind serves instead. A size that no one can read counts as missing.
void ApplyStoredFont(QFont& font, const QString& sName, int lSize, int lDefaultSize,
                     QFontDatabase::SystemFont eFallback)
{
    font.setPointSizeF(lSize >= 4 && lSize <= 400 ? lSize : lDefaultSize);
    font.setFamily(sName);
    if (QFontDatabase::families().contains(sName, Qt::CaseInsensitive))
        return;
    const QString sInUse = QFontInfo(font).family();
    if (!sName.trimmed().isEmpty() && !sInUse.isEmpty() &&
        QFontDatabase::writingSystems(sInUse).contains(QFontDatabase::Latin))
        return;
    font.setFamily(QFontDatabase::systemFont(eFallback).family());
}

// Reads bold, italic, underline, size and name below sKey, in this order.
void ReadFont(const QString& sKey, QFont& font, int lDefaultSize,
              QFontDatabase::SystemFont eFallback)
{
    font.setBold(ReadNumber(sKey, QStringLiteral("Bold"), 0) != 0);
    font.setItalic(ReadNumber(sKey, QStringLiteral("Italic"), 0) != 0);
    font.setUnderline(ReadNumber(sKey, QStringLiteral("Underline"), 0) != 0);
    const int lSize = ReadNumber(sKey, QStringLiteral("Size"), lDefaultSize);
    const QString sName =
        TheAppEx()
            .Registry()
            .GetSetting(sKey, QStringLiteral("Name"), HKEY_CURRENT_USER,
                        eFallback == QFontDatabase::FixedFont ? QStringLiteral("Courier")
                                                              : QStringLiteral("Tahoma"),
                        true)
            .toString();
    ApplyStoredFont(font, sName, lSize, lDefaultSize, eFallback);
}

void SaveFont(const QString& sKey, const QFont& font)
{
    SaveNumber(sKey, QStringLiteral("Bold"), font.bold() ? 1 : 0);
    SaveNumber(sKey, QStringLiteral("Italic"), font.italic() ? 1 : 0);
    SaveNumber(sKey, QStringLiteral("Underline"), font.underline() ? 1 : 0);
    SaveNumber(sKey, QStringLiteral("Size"), frmMain::WholePoints(font.pointSizeF()));
    TheAppEx().Registry().SaveSetting(sKey, QStringLiteral("Name"), HKEY_CURRENT_USER,
                                      font.family(), RegText, true);
}

} // namespace

// ---------------------------------------------------------------- settings

int frmMain::WholePoints(qreal rSize)
{
    // Halfway goes to the even number: 10.5 gives 10, 11.5 gives 12.
    return int(std::nearbyint(rSize));
}

int frmMain::PaneTwips(int lPixels) const
{
    return qRound(lPixels * 1440.0 / logicalDpiX());
}

void frmMain::RegRead()
{
    try {
        cuAppExRegistry& reg = TheAppEx().Registry();
        if (reg.KeyExists(KeyFontListBox, HKEY_CURRENT_USER)) {
            QFont font = lstSections->font();
            ReadFont(KeyFontListBox, font, 8, QFontDatabase::GeneralFont);
            lstSections->setFont(font);
        }
        if (reg.KeyExists(KeyFontTextBox, HKEY_CURRENT_USER)) {
            QFont font = Text1->font();
            ReadFont(KeyFontTextBox, font, 10, QFontDatabase::FixedFont);
            Text1->setFont(font);
        }
        if (reg.KeyExists(KeyMainForm, HKEY_CURRENT_USER) &&
            ReadNumber(KeyMainForm, QStringLiteral("MinToTray"), 0) > 0)
            mExtras_Options_Tray->setChecked(true);
        // Minimising moves the window into the notification area exactly when
        // the option is checked.
        if (m_Tray)
            m_Tray->SetEnabled(mExtras_Options_Tray->isChecked());
        const int lSplit = ReadNumber(KeyWindowPos(objectName()), QStringLiteral("Split"), 0);
        if (lSplit > 0) {
            // The panes have their real widths only once the window is shown.
            show();
            SetListPaneTwips(lSplit);
        }
        ShowFontNames();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("RegRead"));
    }
}

void frmMain::RegSave()
{
    try {
        if (m_fListFontChanged)
            SaveFont(KeyFontListBox, lstSections->font());
        if (m_fTextFontChanged)
            SaveFont(KeyFontTextBox, Text1->font());
        SaveNumber(KeyWindowPos(objectName()), QStringLiteral("Split"), ListPaneTwips());
        SaveNumber(KeyMainForm, QStringLiteral("MinToTray"),
                   mExtras_Options_Tray->isChecked() ? 1 : 0);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("RegSave"));
    }
}

// ---------------------------------------------------------------- the divider

int frmMain::ListPaneTwips() const
{
    return PaneTwips(EO->sizes().value(0));
}

// Sets the list pane to lTwips, held so that neither pane is narrower than
// 2000 twips: a width stored on a wider screen never pushes the text box out
// of the window.
void frmMain::SetListPaneTwips(int lTwips)
{
    const QList<int> vSizes = EO->sizes();
    if (vSizes.size() < 2)
        return;
    const int lTotal = vSizes.at(0) + vSizes.at(1);
    const int lMin = Twips(MinPaneTwips);
    int lList = Twips(lTwips);
    lList = qMin(lList, lTotal - lMin);
    lList = qMax(lList, lMin);
    EO->setSizes({lList, lTotal - lList});
}

void frmMain::EO_Resize()
{
    try {
        const QList<int> vSizes = EO->sizes();
        if (vSizes.size() < 2)
            return;
        if (PaneTwips(vSizes.at(0)) < MinPaneTwips || PaneTwips(vSizes.at(1)) < MinPaneTwips)
            SetListPaneTwips(PaneTwips(vSizes.at(0)));
    } catch (...) {
    }
}

// ---------------------------------------------------------------- fonts

void frmMain::ShowFontNames()
{
    // The font really in use: a name that is not installed here shows as the
    // font fontconfig puts in its place.
    const auto caption = [](const QString& sBase, const QFont& font) {
        return sBase + QLatin1Char('\t') + QFontInfo(font).family() + QStringLiteral(", ") +
               QString::number(WholePoints(font.pointSizeF()));
    };
    try {
        mView_Font_List->setText(caption(m_sFontListCaption, lstSections->font()));
    } catch (...) {
    }
    try {
        mView_Font_Textbox->setText(caption(m_sFontTextboxCaption, Text1->font()));
    } catch (...) {
    }
}

bool frmMain::ChooseFont(QFont& font, const QString& sText)
{
    const QString sName = font.family();
    const int lSize = WholePoints(font.pointSizeF());
    const bool fBold = font.bold();
    const bool fItalic = font.italic();
    const bool fUnderline = font.underline();

    std::unique_ptr<IFontDialog> pDialog = fwFramework().Dialogs().NewFontDialog();
    pDialog->SetTitle(fwGetMsg(150) + QLatin1Char(' ') + sText);
    pDialog->SetStyle((fBold ? 8 : 0) + (fItalic ? 4 : 0) + (fUnderline ? 16 : 0));
    pDialog->SetFontName(sName);
    pDialog->SetFontSize(lSize);
    pDialog->SetOwner(this);
    pDialog->SetOptionC(true);
    pDialog->SetOptionB(false);
    pDialog->SetOptionA(true);
    if (!pDialog->Show())
        return false;
    // OK without a change keeps the font exactly, its fractional size too,
    // and stores nothing.
    const int lOffered = (fBold ? 8 : 0) + (fItalic ? 4 : 0) + (fUnderline ? 16 : 0);
    if (pDialog->FontName() == sName && pDialog->FontSize() == lSize &&
        pDialog->Style() == lOffered)
        return false;

    const int lStyle = pDialog->Style();
    font.setBold((lStyle & 8) != 0);
    font.setItalic((lStyle & 4) != 0);
    font.setUnderline((lStyle & 16) != 0);
    font.setPointSizeF(pDialog->FontSize());
    font.setFamily(pDialog->FontName());
    return true;
}

void frmMain::mView_Font_List_Click()
{
    try {
        QFont font = lstSections->font();
        if (ChooseFont(font, fwGetMsg(151))) {
            lstSections->setFont(font);
            m_fListFontChanged = true;
            ShowFontNames();
        }
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("FontList"));
    }
}

void frmMain::mView_Font_Textbox_Click()
{
    try {
        QFont font = Text1->font();
        if (ChooseFont(font, fwGetMsg(152))) {
            Text1->setFont(font);
            m_fTextFontChanged = true;
            ShowFontNames();
        }
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("FontTextbox"));
    }
}

// ---------------------------------------------------------------- search

void frmMain::mExtras_Find_Click()
{
    try {
        if (m_fTextChanged && !Text1_Validate())
            return;
        lstSections->setFocus(Qt::OtherFocusReason);
        // A second search window would only hide the first behind it.
        if (m_pFind) {
            m_pFind->BringToFront();
            return;
        }
        auto* pFind = new frmFind(this);
        pFind->pubInit(*new cuMainFindHost(*this, pFind));
        // The search window is a window of its own: without the items there,
        // their keys (Strg+L above all) would be dead while it is active.
        pFind->addActions(KeyActions());
        m_pFind = pFind;
        connect(pFind, &QDialog::finished, this, [this, pFind] {
            if (m_pFind == pFind)
                m_pFind = nullptr;
        });
        pFind->show();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Find"));
    }
}

QList<QAction*> frmMain::KeyActions() const
{
    return {mFile_Open,        mFile_Save,          mFile_SaveAs, mFile_Lock,   mFile_Quit,
            mEdit_EditSubject, mEdit_DeleteSubject, mEdit_New,    mExtras_Find, mHelp_Help,
            actFilter};
}

void frmMain::cList_Find_Click()
{
    mExtras_Find_Click();
}

// ---------------------------------------------------------------- help and information

void frmMain::mHelp_Help_Click()
{
    try {
        fwFramework().System().Help().ShowHelp(this, cuFwInit::HelpFile(), QString(), 0);
    } catch (...) {
        // Without its manual the program still works; the command does nothing then.
    }
    m_fHelpShown = true;
}

void frmMain::mHelp_Info_Click()
{
    // The information window shows nothing a failure could cost; it is
    // left out quietly.
    try {
        qbx::SplashForm form;
        form.oOwner = this;
        form.pIcon = windowIcon();
        fwShowForm(form);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- notification area

void frmMain::mExtras_Options_Tray_Click()
{
    try {
        // The menu has already turned the check mark over.
        if (m_Tray)
            m_Tray->SetEnabled(mExtras_Options_Tray->isChecked());
    } catch (...) {
    }
}

void frmMain::m_Tray_ShowMenu()
{
    try {
        cTray->popup(QCursor::pos());
    } catch (...) {
    }
}

void frmMain::cTray_Restore_Click()
{
    try {
        if (m_Tray)
            m_Tray->Restore();
    } catch (...) {
    }
}
