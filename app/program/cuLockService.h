// The program's name on the user's session bus: de.tessmark.quillbox with the
// object /de/tessmark/quillbox and its method Lock, so that scripts, desktop
// shortcuts and screen-locker hooks (xss-lock, xscreensaver-command -watch)
// can lock the running program. Only callers of the same user are obeyed: the
// session bus is the user's own, but a bus may let others in, so every call is
// checked against the caller's user id, which only the bus itself can tell.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class cuLockService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.tessmark.quillbox")

public:
    static const QString ServiceName;
    static const QString ObjectPath;
    static const QString InterfaceName;
    // The error a caller of another user gets.
    static const QString AccessDenied;

    // fnLock locks the program as its other lock triggers do.
    explicit cuLockService(std::function<void()> fnLock, QObject* pParent = nullptr);
    ~cuLockService() override;

    // Offers the object and takes the name on bus; false when there is no bus
    // or the name is another program's (another running instance).
    bool Register(const QDBusConnection& bus);

public slots:
    Q_SCRIPTABLE void Lock();

private:
    void Unregister();

    std::function<void()> m_fnLock;
    std::optional<QDBusConnection> m_bus;
    bool m_fOwnsName = false;
};
