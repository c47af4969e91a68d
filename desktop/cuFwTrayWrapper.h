// Moves a window into the notification area when it is minimised and back.
// It watches the window (its state changes and close requests) and the
// framework's notification-area icon: a minimised window is hidden behind the
// icon, a left double click (or the single click many Linux notification
// areas send instead) brings it back, a right click asks the owner for its
// pop-up menu. On a desktop without a notification area nothing is hidden.
#pragma once

#include "tmfw/Framework.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class cuFwTrayWrapper : public QObject
{
    Q_OBJECT

public:
    cuFwTrayWrapper();
    // Releases the icon and the window (the icon is hidden when shown).
    ~cuFwTrayWrapper() override;

    // fAllowUnload is not used; AllowUnload keeps its value.
    void Init(QWidget* oForm, tmfw::ITrayIcon* oTray, bool fAllowUnload);
    // Brings the window back from the notification area.
    void Restore();

    // False: minimising leaves the window in the taskbar and a right click on
    // the icon is not passed on.
    bool Enabled() const { return m_fEnabled; }
    void SetEnabled(bool f) { m_fEnabled = f; }
    // False: the user's close box moves the window into the notification area
    // instead of closing it.
    bool AllowUnload() const { return m_fAllowUnload; }
    void SetAllowUnload(bool f) { m_fAllowUnload = f; }
    // Shown once in a balloon the next time the window goes into the
    // notification area.
    QString BallonMsg() const { return m_sBallonMsg; }
    void SetBallonMsg(const QString& s) { m_sBallonMsg = s; }

signals:
    // The window is about to go into the notification area; true cancels.
    void MinToTray(bool& fCancel);
    // A click on the icon is about to bring the window back; true cancels.
    void BeforeRestore(bool& fCancel);
    // The right mouse button was released over the icon.
    void ShowMenu();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Form_StateChanged();
    void Form_Hidden();
    bool Form_QueryUnload(bool fByUser);
    void Tray_DblClick(int eButton);
    void Tray_MouseUp(int eButton);
    bool MoveToTray();
    void ShowPendingBalloon();
    void Release();

    QPointer<QWidget> m_Form;
    tmfw::ITrayIcon* m_Tray = nullptr;
    bool m_fEnabled = true;
    bool m_fAllowUnload = true;
    QString m_sBallonMsg;
    // The wrapper hides and minimises the window itself; those events are not
    // the user's.
    bool m_fMoving = false;
    bool m_fMovePending = false;
};
