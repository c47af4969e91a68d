// The text box of the main window: a plain text edit whose copies, cuts and
// drags carry the marks of cuClipboardGuard, so that clipboard histories keep
// no note and the guard can take it off the clipboard again. Strg+Y redoes.
#pragma once

#include <QPlainTextEdit>

class cuNoteEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit cuNoteEdit(QWidget* pParent = nullptr);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    // Strg+Y redoes, as in most programs German users know, besides the
    // desktop's own Strg+Umschalt+Z.
    void keyPressEvent(QKeyEvent* pEvent) override;
};
