// Tells when the desktop's screen locks, over D-Bus: logind's Lock signal for
// this program's session and its PrepareForSleep(true) before a suspend
// (system bus), and the screen savers' ActiveChanged (the freedesktop, GNOME,
// MATE, Cinnamon and Xfce names; session bus). Each signal counts only from
// the owner of its name. Where no such service exists, nothing ever fires.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class cuScreenLockListener : public QObject
{
    Q_OBJECT

public:
    explicit cuScreenLockListener(QObject* pParent = nullptr);
    ~cuScreenLockListener() override;

    // Listens on the user's session bus and the system bus.
    void ListenDefault();
    // Listens on the given buses instead (a test's private bus for both).
    void Listen(const QDBusConnection& session, const QDBusConnection& system);

    // logind's object path of a session id: "/org/freedesktop/login1/session/"
    // and the id with every character that may not stand there (a leading
    // digit included) written as "_" and two hex digits.
    static QString SessionPath(const QString& sSessionId);
    // The path listened to for logind's Lock; "" until known.
    QString ListenedSessionPath() const { return m_sSessionPath; }

signals:
    void ScreenLocked();

private slots:
    void ScreenSaver_ActiveChanged(bool fActive);
    void Session_Lock();
    void Manager_PrepareForSleep(bool fStart);

private:
    void Stop();
    void ListenToSession(const QString& sPath);

    std::optional<QDBusConnection> m_session;
    std::optional<QDBusConnection> m_system;
    QString m_sSessionPath;
};
