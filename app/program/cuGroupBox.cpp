#include "cuGroupBox.h"

#include <QKeyEvent>

cuGroupBox::cuGroupBox(QWidget* pParent) : QGroupBox(pParent) {}

cuGroupBox::cuGroupBox(const QString& sTitle, QWidget* pParent) : QGroupBox(sTitle, pParent) {}

bool cuGroupBox::event(QEvent* e)
{
    if (!isCheckable() && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        const int lKey = static_cast<QKeyEvent*>(e)->key();
        // Past QGroupBox's own handling: the event stays unaccepted and goes
        // on to the dialog, as it does from any other container.
        if (lKey == Qt::Key_Return || lKey == Qt::Key_Enter)
            return QWidget::event(e);
    }
    return QGroupBox::event(e);
}
