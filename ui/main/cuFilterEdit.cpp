#include "cuFilterEdit.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include <sodium.h>

cuFilterEdit::cuFilterEdit(QWidget* pParent) : QLineEdit(pParent)
{
    setPlaceholderText(QStringLiteral("Filtern (Strg+F)"));
    setAccessibleName(QStringLiteral("Filter der Betreffliste"));
    setToolTip(QStringLiteral("Zeigt nur die Einträge, deren Betreff oder Text jedes "
                              "eingegebene Wort enthält"));
}

void cuFilterEdit::Wipe()
{
    WipeField(*this);
}

void cuFilterEdit::WipeField(QLineEdit& field)
{
    // text() shares the field's own buffer (and its layout's): it is
    // overwritten in place, as the line edit offers no way to wipe it. A new
    // text drops the undo history, whose commands hold the typed characters.
    QString s = field.text();
    if (!s.isEmpty() && s.data_ptr().isMutable())
        sodium_memzero(const_cast<QChar*>(s.constData()), size_t(s.size()) * sizeof(QChar));
    s = QString();
    const QSignalBlocker blocker(&field);
    field.setText(QString());
}

bool cuFilterEdit::event(QEvent* pEvent)
{
    // Strg+Entf deletes the entry everywhere in the window, as its menu item
    // shows; the field would otherwise keep the key to delete a word.
    if (pEvent->type() == QEvent::ShortcutOverride) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_Delete && pKey->modifiers() == Qt::ControlModifier) {
            // An ignored override lets Qt go on to the window's shortcut; returning true keeps
            // QLineEdit from accepting the key after all.
            pEvent->ignore();
            return true;
        }
    }
    return QLineEdit::event(pEvent);
}

void cuFilterEdit::keyPressEvent(QKeyEvent* pEvent)
{
    // Strg+Y redoes here as in the text box.
    if (pEvent->key() == Qt::Key_Y && pEvent->modifiers() == Qt::ControlModifier) {
        redo();
        pEvent->accept();
        return;
    }
    if (pEvent->modifiers() & ~Qt::KeypadModifier) {
        QLineEdit::keyPressEvent(pEvent);
        return;
    }
    switch (pEvent->key()) {
    case Qt::Key_Escape:
        clear();
        pEvent->accept();
        emit ToList(false);
        return;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pEvent->accept();
        emit ToList(true);
        return;
    default:
        QLineEdit::keyPressEvent(pEvent);
    }
}
