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
const QString cuClipboardGuard::CopyQHiddenFormat = QStringLiteral("application/x-copyq-hidden");
const QByteArray cuClipboardGuard::CopyQHidden = QByteArrayLiteral("1");

cuClipboardGuard::cuClipboardGuard(QObject* pParent) : QObject(pParent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &cuClipboardGuard::Clear);
    if (QClipboard* pClipboard = Clipboard())
        connect(pClipboard, &QClipboard::dataChanged, this, &cuClipboardGuard::Clipboard_Changed);
}

cuClipboardGuard::~cuClipboardGuard()
{
    End();
}

void cuClipboardGuard::MarkSecret(QMimeData& data)
{
    data.setData(HintFormat, HintSecret);
    data.setData(CopyQHiddenFormat, CopyQHidden);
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

// Every change of the clipboard: a text of ours starts the time anew; the very
// text served by another program (a clipboard manager that takes over what it
// saw, so that it outlives its owner) is still ours and goes when the time
// runs out; anything else means the user copied something elsewhere, which
// stays.
void cuClipboardGuard::Clipboard_Changed()
{
    QClipboard* pClipboard = Clipboard();
    if (!pClipboard)
        return;
    const QMimeData* pData = pClipboard->mimeData(QClipboard::Clipboard);
    if (!IsOurs(pData)) {
        if (!m_sText.isEmpty() && pData && pData->text() == m_sText)
            return;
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
            HoldEmpty(false);
        if (pClipboard->supportsSelection() && IsOurs(pClipboard->mimeData(QClipboard::Selection)))
            HoldEmpty(true);
    }
    Forget();
}

void cuClipboardGuard::End()
{
    Clear();
    QClipboard* pClipboard = Clipboard();
    if (!pClipboard)
        return;
    // Owned at the end, the empty clipboard would be offered to a clipboard
    // manager to keep; without an owner there is nothing to hand over.
    if (HoldsEmpty(false))
        pClipboard->clear(QClipboard::Clipboard);
    if (HoldsEmpty(true))
        pClipboard->clear(QClipboard::Selection);
}

bool cuClipboardGuard::HoldsEmpty(bool fSelection) const
{
    QClipboard* pClipboard = Clipboard();
    const QPointer<QMimeData>& pEmpty = fSelection ? m_pEmptySelection : m_pEmpty;
    if (!pClipboard || !pEmpty)
        return false;
    const QClipboard::Mode eMode = fSelection ? QClipboard::Selection : QClipboard::Clipboard;
    return pClipboard->mimeData(eMode) == pEmpty.data();
}

void cuClipboardGuard::HoldEmpty(bool fSelection)
{
    QClipboard* pClipboard = Clipboard();
    if (!pClipboard)
        return;
    // Data without a single format: a manager that looks finds a clipboard
    // with an owner and nothing to keep. The clipboard takes it over and
    // deletes it when the next data comes, from us or from another program.
    auto* pEmpty = new QMimeData;
    (fSelection ? m_pEmptySelection : m_pEmpty) = pEmpty;
    pClipboard->setMimeData(pEmpty, fSelection ? QClipboard::Selection : QClipboard::Clipboard);
}

void cuClipboardGuard::Forget()
{
    m_timer.stop();
    tmfw::SecretBytes::WipeString(m_sText);
}
