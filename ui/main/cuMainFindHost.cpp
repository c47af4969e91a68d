#include "cuMainFindHost.h"

#include "cuDataFile.h"
#include "cuSectionList.h"
#include "frmMain.h"
#include "mLineEnds.h"
#include "muFwHlp.h"
#include "pApp.h"

#include <QPlainTextEdit>

using namespace tmfw;

cuMainFindHost::cuMainFindHost(frmMain& frm, QObject* pParent) : QObject(pParent), m_frmMain(&frm)
{
}

frmMain& cuMainFindHost::Main() const
{
    // The search window belongs to the main window, so this holds while a
    // step can run; the check keeps a late click from touching a freed window.
    if (!m_frmMain)
        throw FwError(ErrInvalidCall, QStringLiteral("Das Hauptfenster ist geschlossen."));
    return *m_frmMain;
}

int cuMainFindHost::ListCount() const
{
    return Main().lstSections->ListCount();
}

QString cuMainFindHost::ListText(int lIndex) const
{
    return Main().lstSections->List(lIndex);
}

// A hit in a subject line leaves the main window's focus in the list, a hit
// in a text puts it at the hit (ShowHit); either is where the keys go once the
// user turns back to the main window.
void cuMainFindHost::SelectListLine(int lIndex)
{
    frmMain& frm = Main();
    frm.lstSections->SetListIndex(lIndex);
    frm.lstSections->setFocus(Qt::OtherFocusReason);
}

cuDataFileSections& cuMainFindHost::Sections()
{
    pApp* pTheApp = App();
    if (!pTheApp || !pTheApp->DataFile())
        throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
    return pTheApp->DataFile()->Sections();
}

bool cuMainFindHost::WriteBack()
{
    frmMain& frm = Main();
    return !frm.TextChanged() || frm.Text1_Validate();
}

QPair<int, int> cuMainFindHost::BoxRange(const QString& sEntryText, int lStart, int lLength)
{
    const int lBefore = int(QStringView(sEntryText).left(lStart).count(qbx::EntryLineEnd));
    const int lInside = int(QStringView(sEntryText).mid(lStart, lLength).count(qbx::EntryLineEnd));
    return {lStart - lBefore, lLength - lInside};
}

void cuMainFindHost::SelectText(int lStart, int lLength)
{
    frmMain& frm = Main();
    const auto [lBoxStart, lBoxLength] = BoxRange(frm.CurrentSection().Value(), lStart, lLength);
    QTextCursor cursor(frm.Text1->document());
    cursor.setPosition(lBoxStart);
    cursor.setPosition(lBoxStart + lBoxLength, QTextCursor::KeepAnchor);
    frm.Text1->setTextCursor(cursor);
}

void cuMainFindHost::ShowHit()
{
    // Not activated: the text box of an inactive window still shows the
    // selection, and Enter, pressed again for the next step, stays with the
    // search window instead of replacing the hit with a line break.
    frmMain& frm = Main();
    if (frm.isMinimized())
        frm.showNormal();
    frm.Text1->ensureCursorVisible();
    frm.Text1->setFocus(Qt::OtherFocusReason);
}

QWidget* cuMainFindHost::Owner()
{
    return &Main();
}
