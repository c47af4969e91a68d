#include "cuFwTrayWrapper.h"

#include "mConst.h"

#include <QCloseEvent>
#include <QTimer>

using namespace tmfw;

namespace {

constexpr int ButtonLeft = 1;
constexpr int ButtonRight = 2;

} // namespace

cuFwTrayWrapper::cuFwTrayWrapper() = default;

cuFwTrayWrapper::~cuFwTrayWrapper()
{
    Release();
}

void cuFwTrayWrapper::Init(QWidget* oForm, ITrayIcon* oTray, bool fAllowUnload)
{
    Q_UNUSED(fAllowUnload);
    Release();
    m_Form = oForm;
    m_Tray = oTray;
    if (m_Tray) {
        m_Tray->SetForm(oForm);
        m_Tray->SetDblClickHandler([this](int eButton) { Tray_DblClick(eButton); });
        m_Tray->SetMouseUpHandler([this](int eButton) { Tray_MouseUp(eButton); });
    }
    if (m_Form)
        m_Form->installEventFilter(this);
}

void cuFwTrayWrapper::Restore()
{
    // Each step on its own: a window that cannot be raised is still shown.
    try {
        if (m_Form) {
            m_Form->setWindowState(m_Form->windowState() & ~Qt::WindowMinimized);
            m_Form->show();
            m_Form->raise();
            m_Form->activateWindow();
        }
    } catch (...) {
    }
    try {
        if (m_Tray && m_Tray->Visible())
            m_Tray->Hide();
    } catch (...) {
    }
}

bool cuFwTrayWrapper::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched != m_Form)
        return false;
    switch (pEvent->type()) {
    case QEvent::WindowStateChange:
        Form_StateChanged();
        break;
    case QEvent::Hide:
        // A minimised window gets a spontaneous hide while it stays shown.
        if (!pEvent->spontaneous())
            Form_Hidden();
        break;
    case QEvent::Close:
        // The close box sends a spontaneous close; the program's own close() does not.
        if (Form_QueryUnload(pEvent->spontaneous())) {
            pEvent->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void cuFwTrayWrapper::Form_StateChanged()
{
    try {
        if (m_fMoving || !m_fEnabled || !m_Form || !m_Tray)
            return;
        if (m_Form->isMinimized()) {
            // Without a notification area the window stays in the taskbar.
            if (m_Tray->Visible() || m_fMovePending || !m_Tray->TrayAvailable())
                return;
            bool fCancel = false;
            emit MinToTray(fCancel);
            if (fCancel)
                return;
            // Hidden once the minimising has run its course: a window hidden in
            // the middle of its own state change is left half minimised by
            // some window managers.
            m_fMovePending = true;
            QTimer::singleShot(0, this, [this] {
                m_fMovePending = false;
                if (m_Form && m_Form->isMinimized() && m_Tray && !m_Tray->Visible())
                    MoveToTray();
            });
        } else if (m_Tray->Visible()) {
            m_Tray->Hide();
        }
    } catch (...) {
    }
}

// A close accepted by every handler hides the window: an icon left behind would
// stand for a window that is gone.
void cuFwTrayWrapper::Form_Hidden()
{
    try {
        if (m_fMoving || !m_fEnabled || !m_fAllowUnload || !m_Tray || !m_Tray->Visible() ||
            !m_Form || m_Form->isVisible())
            return;
        m_Tray->Hide();
        if (m_Form)
            m_Form->setWindowState(m_Form->windowState() & ~Qt::WindowMinimized);
    } catch (...) {
    }
}

// True when the close is turned into a move into the notification area.
bool cuFwTrayWrapper::Form_QueryUnload(bool fByUser)
{
    try {
        if (!m_fEnabled || m_fAllowUnload || !fByUser || !m_Form || !m_Tray ||
            !m_Tray->TrayAvailable())
            return false;
        bool fCancel = false;
        emit MinToTray(fCancel);
        if (fCancel)
            return false;
        return MoveToTray();
    } catch (...) {
        return false;
    }
}

void cuFwTrayWrapper::Tray_DblClick(int eButton)
{
    try {
        if (eButton != ButtonLeft)
            return;
        bool fCancel = false;
        emit BeforeRestore(fCancel);
        if (!fCancel)
            Restore();
    } catch (...) {
    }
}

void cuFwTrayWrapper::Tray_MouseUp(int eButton)
{
    try {
        if (eButton == ButtonLeft)
            Tray_DblClick(ButtonLeft);
        else if (eButton == ButtonRight && m_fEnabled)
            emit ShowMenu();
    } catch (...) {
    }
}

// The icon comes first: a window is hidden only behind an icon that shows.
bool cuFwTrayWrapper::MoveToTray()
{
    try {
        m_Tray->Show();
        if (!m_Tray->Visible())
            return false;
    } catch (...) {
        return false;
    }
    m_fMoving = true;
    try {
        m_Form->hide();
        m_Form->setWindowState(m_Form->windowState() | Qt::WindowMinimized);
    } catch (...) {
    }
    m_fMoving = false;
    ShowPendingBalloon();
    return true;
}

void cuFwTrayWrapper::ShowPendingBalloon()
{
    try {
        if (m_sBallonMsg.isEmpty() || !m_Tray || !m_Tray->CanShowBalloon())
            return;
        m_Tray->ShowBalloon(m_sBallonMsg, qbx::AppTitle, 1, 5000);
        m_sBallonMsg.clear();
    } catch (...) {
    }
}

void cuFwTrayWrapper::Release()
{
    try {
        if (m_Form)
            m_Form->removeEventFilter(this);
    } catch (...) {
    }
    if (m_Tray) {
        try {
            if (m_Tray->Visible())
                m_Tray->Hide();
        } catch (...) {
        }
        try {
            // The icon outlives the wrapper; it must not call into a dead one.
            m_Tray->SetDblClickHandler({});
            m_Tray->SetMouseUpHandler({});
            m_Tray->SetForm(nullptr);
            m_Tray->SetIconSource(nullptr);
        } catch (...) {
        }
    }
    m_Tray = nullptr;
    m_Form = nullptr;
}
