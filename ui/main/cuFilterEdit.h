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

signals:
    // The user leaves the field for the list: fFirstHit (Down, Enter) asks
    // for the first line shown to be selected; Esc emptied the field first.
    void ToList(bool fFirstHit);

protected:
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
};
