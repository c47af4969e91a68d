#include "cuPasswordEdit.h"

#include "tmfw/SecretBytes.h"

#include <QKeyEvent>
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
    // Only masked text is kept from the clipboards by Qt itself: in clear, a
    // selection would go to the selection clipboard at once.
    connect(this, &QLineEdit::selectionChanged, this, [this] {
        if (Shown() && hasSelectedText() && !m_fSelectingAll)
            deselect();
    });
}

void cuPasswordEdit::SetShown(bool fShown)
{
    if (fShown)
        deselect();
    setEchoMode(fShown ? QLineEdit::Normal : QLineEdit::Password);
}

bool cuPasswordEdit::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        const auto* pKey = static_cast<QKeyEvent*>(e);
        if (pKey->matches(QKeySequence::Copy) || pKey->matches(QKeySequence::Cut)) {
            e->accept();
            return true;
        }
    }
    const bool fResult = QLineEdit::event(e);
    // Once the edit is complete, not from inside it.
    if (m_fEdited)
        DropHistory();
    return fResult;
}

void cuPasswordEdit::SelectForRetyping()
{
    m_fSelectingAll = true;
    selectAll();
    m_fSelectingAll = false;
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

cuPasswordEdit::~cuPasswordEdit()
{
    Wipe();
}

void cuPasswordEdit::Wipe()
{
    // text() shares the edit's own buffer; it is overwritten in place, as the
    // line edit offers no way to wipe it. Setting an empty text afterwards
    // also drops the undo history of that change.
    QString s = text();
    if (!s.isEmpty() && s.data_ptr().isMutable())
        sodium_memzero(const_cast<QChar*>(s.constData()), size_t(s.size()) * sizeof(QChar));
    s = QString();
    const QSignalBlocker blocker(this);
    setText(QString());
}

QString cuPasswordEdit::TakeText() const
{
    const QString s = text();
    return QString(s.constData(), s.size());
}
