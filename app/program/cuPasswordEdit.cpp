#include "cuPasswordEdit.h"

#include <QSignalBlocker>

cuPasswordEdit::cuPasswordEdit(QWidget* pParent) : QLineEdit(pParent)
{
    // In password mode Qt neither copies, cuts nor drags the text, and it
    // never hands it to the selection clipboard.
    setEchoMode(QLineEdit::Password);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setInputMethodHints(inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                        Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(this, &QLineEdit::textEdited, this, [this] { m_fEdited = true; });
}

bool cuPasswordEdit::event(QEvent* e)
{
    const bool fResult = QLineEdit::event(e);
    // Once the edit is complete, not from inside it.
    if (m_fEdited)
        DropHistory();
    return fResult;
}

void cuPasswordEdit::DropHistory()
{
    m_fEdited = false;
    // Setting the text anew is the one way to empty the undo history of a
    // line edit; the text and the cursor stay as they are.
    const int iCursor = cursorPosition();
    const QSignalBlocker blocker(this);
    setText(text());
    setCursorPosition(iCursor);
}
