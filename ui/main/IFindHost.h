// What the search window needs of the window it searches: the sorted subject
// list, the entry collection behind it, the text box and the window itself.
// The main window implements it; tests implement it with plain data.
#pragma once

#include <QString>

class QWidget;
class cuDataFileSections;

class IFindHost
{
public:
    virtual ~IFindHost() = default;

    // The subject list in its displayed order.
    virtual int ListCount() const = 0;
    virtual QString ListText(int lIndex) const = 0;
    // Selects the line; the host then shows that entry's text.
    virtual void SelectListLine(int lIndex) = 0;

    // The entries the list lines name.
    virtual cuDataFileSections& Sections() = 0;

    // Writes the pending edit of the text box back into its entry, when there
    // is one. False when the edit was refused; the host has told the user why.
    virtual bool WriteBack() = 0;

    // Selects lLength characters from lStart in the text box. lStart counts
    // from 0 in the entry's text as stored, with CR LF line breaks.
    virtual void SelectText(int lStart, int lLength) = 0;
    // Makes the marked place visible in the text box. The focus stays in the
    // search window: a key pressed for the next step must never reach a note.
    virtual void ShowHit() = 0;

    // The window that owns the search windows.
    virtual QWidget* Owner() = 0;
};
