// Tells when the desktop's screen locks, over D-Bus: logind's Lock signal for
// this program's session (system bus) and the screen saver's ActiveChanged
// (org.freedesktop.ScreenSaver, org.gnome.ScreenSaver; session bus). Where no
// such service exists, nothing ever fires.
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

private:
    void Stop();
    void ListenToSession(const QString& sPath);

    std::optional<QDBusConnection> m_session;
    std::optional<QDBusConnection> m_system;
    QString m_sSessionPath;
};
