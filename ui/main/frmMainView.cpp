// View settings and the notification area of the main window: the fonts,
// the divider, the option to minimise into the notification area, help and
// information. The stored settings and the font, search, help and
// information commands are not built yet; their handlers do nothing.
#include "frmMain.h"

#include "cuFwTrayWrapper.h"
#include "muFwHlp.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

void frmMain::RegRead()
{
    try {
        // Minimising moves the window into the notification area exactly when
        // the option is checked.
        if (m_Tray)
            m_Tray->SetEnabled(mExtras_Options_Tray->isChecked());
    } catch (...) {
        fwErrRaise(0, QStringLiteral("frmMain"), QStringLiteral("RegRead"));
    }
}

void frmMain::RegSave() {}

void frmMain::mView_Font_List_Click() {}

void frmMain::mView_Font_Textbox_Click() {}

void frmMain::mExtras_Find_Click() {}

void frmMain::cList_Find_Click()
{
    mExtras_Find_Click();
}

void frmMain::mHelp_Help_Click() {}

void frmMain::mHelp_Info_Click() {}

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
