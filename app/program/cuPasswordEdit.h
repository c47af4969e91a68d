// A text box for a password: every character shown as a mask (in clear only
// while the user asks for it), nothing can be copied, cut, selected into the
// selection clipboard or dragged out of it, it has no context menu, and it
// keeps no undo history (the history would hold every typed character).
#pragma once

#include <QLineEdit>

class cuPasswordEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit cuPasswordEdit(QWidget* pParent = nullptr);
    ~cuPasswordEdit() override;

    // Overwrites the text the edit holds and empties it. Whoever needs the
    // password afterwards takes a copy of its own first (TakeText).
    void Wipe();
    // A copy of the text that shares no buffer with the edit, so that Wipe
    // and the copy's owner each wipe their own.
    QString TakeText() const;

    // Shows the characters in clear (true) or masked. In clear the text
    // cannot be selected either, so it never reaches a clipboard.
    void SetShown(bool fShown);
    bool Shown() const { return echoMode() == QLineEdit::Normal; }
    // Selects the whole text so that the next key typed replaces it, masked
    // or in clear. Only the mouse and the selecting keys hand a selection to
    // the selection clipboard; this one, made by the program, goes nowhere.
    void SelectForRetyping();

protected:
    bool event(QEvent* e) override;

private:
    void DropHistory();

    bool m_fEdited = false;
    bool m_fSelectingAll = false;
};
