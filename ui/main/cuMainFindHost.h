// The main window as the search window sees it: its list, the entries behind
// the list lines, its text box and the window itself. Each search window has
// its own, and it goes with that window.
#pragma once

#include "IFindHost.h"

#include <QObject>
#include <QPointer>

class frmMain;

class cuMainFindHost final : public QObject, public IFindHost
{
public:
    cuMainFindHost(frmMain& frm, QObject* pParent);

    int ListCount() const override;
    QString ListText(int lIndex) const override;
    void SelectListLine(int lIndex) override;
    cuDataFileSections& Sections() override;
    bool WriteBack() override;
    void SelectText(int lStart, int lLength) override;
    void ShowHit() override;
    QWidget* Owner() override;

    // The place lStart/lLength of an entry text (CR LF line breaks) in the
    // text box, which holds one character per line break.
    static QPair<int, int> BoxRange(const QString& sEntryText, int lStart, int lLength);

private:
    frmMain& Main() const;

    QPointer<frmMain> m_frmMain;
};
