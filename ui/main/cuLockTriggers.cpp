/*
 * Turns idle time, the desktop's lock and minimising into LockRequested, with m_fArmed gating all
 * three. Input only restarts the clock m_sinceInput; the single-shot timer m_idle runs to the
 * earliest possible moment, and Idle_Timeout() then checks the clock and waits on if there was
 * input meanwhile.
 */
#include "cuLockTriggers.h"

#include "cuScreenLockListener.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

cuLockTriggers::cuLockTriggers(QWidget* pWindow)
    : QObject(pWindow), m_pWindow(pWindow), m_pScreenLock(new cuScreenLockListener(this))
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &cuLockTriggers::Idle_Timeout);
    connect(m_pScreenLock, &cuScreenLockListener::ScreenLocked, this,
            &cuLockTriggers::ScreenLock_Locked);
    // Started before the filter and StartIdle() use it: elapsed() on a clock never started is
    // undefined.
    m_sinceInput.start();
    QCoreApplication::instance()->installEventFilter(this);
    m_pWindow->installEventFilter(this);
    StartIdle();
}

cuLockTriggers::~cuLockTriggers()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void cuLockTriggers::Apply(const cuSecuritySettings& settings)
{
    m_settings = settings;
    // The clock is not restarted, so a new limit counts from the last input.
    StartIdle();
}

void cuLockTriggers::SetArmed(bool fArmed)
{
    m_fArmed = fArmed;
    // Has to come before StartIdle(), which takes the time left from this clock.
    m_sinceInput.restart();
    StartIdle();
}

void cuLockTriggers::StartIdle()
{
    if (m_fArmed && m_settings.lLockAfterSeconds > 0) {
        const qint64 lLeft = qint64(m_settings.lLockAfterSeconds) * 1000 - m_sinceInput.elapsed();
        // With a limit cut to 60 s after 200 s without input, the time left is negative; it
        // becomes 0 and the timer fires from the event loop at once.
        m_idle.start(int(qMax<qint64>(0, lLeft)));
    } else {
        m_idle.stop();
    }
}

void cuLockTriggers::Idle_Timeout()
{
    if (!m_fArmed || m_settings.lLockAfterSeconds <= 0)
        return;
    // Input since the timer was started moves the moment on.
    if (m_sinceInput.elapsed() < qint64(m_settings.lLockAfterSeconds) * 1000) {
        // With a limit of 60 s and the last input at 45 s, the timer fires at 60 s, finds 15 s
        // elapsed and starts again for 45 s.
        StartIdle();
        return;
    }
    emit LockRequested();
    // Asked again after another full time, should the window not lock now
    // (a dialog was open, or there was nothing to lock).
    m_sinceInput.restart();
    StartIdle();
}

void cuLockTriggers::ScreenLock_Locked()
{
    if (m_fArmed && m_settings.fLockOnScreenLock)
        emit LockRequested();
}

bool cuLockTriggers::IsInput(int eType)
{
    switch (eType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool cuLockTriggers::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type eType = pEvent->type();
    // Only what the user does counts; the program's own posted events do not.
    if (IsInput(eType) && pEvent->spontaneous())
        m_sinceInput.restart();
    else if (pWatched == m_pWindow && eType == QEvent::WindowStateChange && m_fArmed &&
             m_settings.fLockOnMinimize && m_pWindow->isMinimized())
        emit LockRequested();
    // The base class returns false, so events are only watched and still reach their targets.
    return QObject::eventFilter(pWatched, pEvent);
}
