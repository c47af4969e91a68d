// The quick filter's field above the subject list. It only edits its text;
// the window filters the list on every change. Esc empties the field and
// leaves it for the list, Down and Enter leave it for the list's first line.
#pragma once

#include <QLineEdit>

class cuFilterEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit cuFilterEdit(QWidget* pParent = nullptr);

    // Overwrites the typed text in place and empties the field without a
    // change signal; the undo history goes with it. For the lock.
    void Wipe();
    // The same for any line edit of the window (the search field).
    static void WipeField(QLineEdit& field);

signals:
    // The user leaves the field for the list: fFirstHit (Down, Enter) asks
    // for the first line shown to be selected; Esc emptied the field first.
    void ToList(bool fFirstHit);

protected:
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
};
