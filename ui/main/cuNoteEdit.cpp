#include "cuNoteEdit.h"

#include "cuClipboardGuard.h"

#include <QKeyEvent>
#include <QMimeData>

#include <memory>

cuNoteEdit::cuNoteEdit(QWidget* pParent) : QPlainTextEdit(pParent) {}

// Plain text only, in data of our own: the text edit's own data name a fixed
// list of formats and would hide the marks from every other program.
QMimeData* cuNoteEdit::createMimeDataFromSelection() const
{
    const std::unique_ptr<QMimeData> pSelection(QPlainTextEdit::createMimeDataFromSelection());
    auto* pData = new QMimeData;
    if (pSelection)
        pData->setText(pSelection->text());
    cuClipboardGuard::MarkSecret(*pData);
    return pData;
}

void cuNoteEdit::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Y && pEvent->modifiers() == Qt::ControlModifier && !isReadOnly()) {
        redo();
        pEvent->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(pEvent);
}
