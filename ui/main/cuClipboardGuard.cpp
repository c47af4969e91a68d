#include "cuClipboardGuard.h"

#include "tmfw/SecretBytes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <sodium.h>

namespace {

// A mark that only this process puts on its clipboard data: the hint alone is
// also set by password managers, whose copies are theirs to clear.
const QString OwnFormat = QStringLiteral("application/x-quillbox-owner");

const QByteArray& OwnMark()
{
    static const QByteArray mark = [] {
        unsigned char b[16];
        randombytes_buf(b, sizeof b);
        return QByteArray(reinterpret_cast<const char*>(b), sizeof b).toHex();
    }();
    return mark;
}

QClipboard* Clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

} // namespace

const QString cuClipboardGuard::HintFormat = QStringLiteral("x-kde-passwordManagerHint");
const QByteArray cuClipboardGuard::HintSecret = QByteArrayLiteral("secret");

cuClipboardGuard::cuClipboardGuard(QObject* pParent) : QObject(pParent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &cuClipboardGuard::Clear);
    if (QClipboard* pClipboard = Clipboard())
        connect(pClipboard, &QClipboard::dataChanged, this, &cuClipboardGuard::Clipboard_Changed);
}

cuClipboardGuard::~cuClipboardGuard()
{
    Clear();
}

void cuClipboardGuard::MarkSecret(QMimeData& data)
{
    data.setData(HintFormat, HintSecret);
    data.setData(OwnFormat, OwnMark());
}

bool cuClipboardGuard::IsOurs(const QMimeData* pData)
{
    return pData && pData->hasFormat(OwnFormat) && pData->data(OwnFormat) == OwnMark();
}

void cuClipboardGuard::SetSeconds(int lSeconds)
{
    m_lSeconds = qMax(0, lSeconds);
    if (!Watching())
        return;
    // A new time counts from now for the text already there.
    if (m_lSeconds > 0)
        m_timer.start(m_lSeconds * 1000);
    else
        m_timer.stop();
}

// Every change of the clipboard: a text of ours starts the time anew; anything
// else means the user copied something elsewhere, which stays.
void cuClipboardGuard::Clipboard_Changed()
{
    QClipboard* pClipboard = Clipboard();
    if (!pClipboard)
        return;
    const QMimeData* pData = pClipboard->mimeData(QClipboard::Clipboard);
    if (!IsOurs(pData)) {
        Forget();
        return;
    }
    Forget();
    m_sText = pData->text();
    if (m_sText.isEmpty())
        return;
    if (m_lSeconds > 0)
        m_timer.start(m_lSeconds * 1000);
}

void cuClipboardGuard::Clear()
{
    QClipboard* pClipboard = Clipboard();
    if (pClipboard) {
        // Ours when it carries our mark, or, where the mark cannot be seen
        // (another program serves the same text), when the text is ours.
        const QMimeData* pData = pClipboard->mimeData(QClipboard::Clipboard);
        if (IsOurs(pData) || (!m_sText.isEmpty() && pData && pData->text() == m_sText))
            pClipboard->clear(QClipboard::Clipboard);
        if (pClipboard->supportsSelection() &&
            IsOurs(pClipboard->mimeData(QClipboard::Selection)))
            pClipboard->clear(QClipboard::Selection);
    }
    Forget();
}

void cuClipboardGuard::Forget()
{
    m_timer.stop();
    tmfw::SecretBytes::WipeString(m_sText);
}
