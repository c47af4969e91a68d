// What locks the program by itself: a time without keyboard or mouse input in
// the program, the desktop's screen lock and minimising the window, each as
// the security settings say. It only asks (LockRequested); the window locks.
#pragma once

#include "cuSecuritySettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;
class cuScreenLockListener;

class cuLockTriggers : public QObject
{
    Q_OBJECT

public:
    // Watches pWindow for minimising and the whole program for input; listens
    // to the user's buses for the screen lock.
    explicit cuLockTriggers(QWidget* pWindow);
    ~cuLockTriggers() override;

    void Apply(const cuSecuritySettings& settings);
    const cuSecuritySettings& Settings() const { return m_settings; }
    // Off while the program is locked; on again counts the idle time from now.
    void SetArmed(bool fArmed);
    bool Armed() const { return m_fArmed; }
    cuScreenLockListener& ScreenLock() const { return *m_pScreenLock; }

signals:
    void LockRequested();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Idle_Timeout();
    void ScreenLock_Locked();
    void StartIdle();
    static bool IsInput(int eType);

    QWidget* m_pWindow;
    cuScreenLockListener* m_pScreenLock;
    cuSecuritySettings m_settings;
    bool m_fArmed = true;
    QTimer m_idle;
    // Since the last input; restarted by every key and mouse event, which is
    // cheaper than restarting the timer each time.
    QElapsedTimer m_sinceInput;
};
