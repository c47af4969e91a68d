/*
 * Turns a D-Bus method call into a call of one lock callback, after comparing the caller's user id
 * with that of this process. Registering exports the object first and claims the name second, and
 * a failed claim undoes the export. A set m_bus therefore means there is something for Unregister
 * to take back. A bus call is answered later, from the handler that receives the user id.
 */
#include "cuLockService.h"

#include "mConst.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

const QString cuLockService::ServiceName = QStringLiteral("de.tessmark.quillbox");
const QString cuLockService::ObjectPath = QStringLiteral("/de/tessmark/quillbox");
// Has to match the Q_CLASSINFO text in the class, which sets the interface name callers really
// see.
const QString cuLockService::InterfaceName = QStringLiteral("de.tessmark.quillbox");
const QString cuLockService::AccessDenied =
    QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

cuLockService::cuLockService(std::function<void()> fnLock, QObject* pParent)
    : QObject(pParent), m_fnLock(std::move(fnLock))
{
}

cuLockService::~cuLockService()
{
    Unregister();
}

bool cuLockService::Register(const QDBusConnection& bus)
{
    Unregister();
    if (!bus.isConnected())
        return false;
    m_bus = bus;
    // Exports just the slots marked Q_SCRIPTABLE; deleteLater, which QObject also offers as a
    // slot, stays out of reach.
    if (!m_bus->registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        m_bus.reset();
        return false;
    }
    // Without the name the object is still reached by the unique name, which
    // nobody knows; so no name, no service.
    m_fOwnsName = m_bus->registerService(ServiceName);
    if (!m_fOwnsName) {
        m_bus->unregisterObject(ObjectPath);
        m_bus.reset();
    }
    return m_fOwnsName;
}

void cuLockService::Unregister()
{
    if (!m_bus)
        return;
    m_bus->unregisterObject(ObjectPath);
    if (m_fOwnsName)
        m_bus->unregisterService(ServiceName);
    m_fOwnsName = false;
    m_bus.reset();
}

void cuLockService::Lock()
{
    // A direct call inside the process has no bus caller to check or answer.
    if (!calledFromDBus()) {
        if (m_fnLock)
            m_fnLock();
        return;
    }
    // The bus tells who called; asked without waiting, so that the program
    // goes on while the answer comes, and answered once it is there.
    setDelayedReply(true);
    // QDBusContext gives the message and connection only while the slot runs, so the handler,
    // which runs later, needs its own copies.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << call.service();
    auto* pWatcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(pWatcher, &QDBusPendingCallWatcher::finished, this,
            [this, call, bus](QDBusPendingCallWatcher* p) mutable {
                const QDBusPendingReply<uint> uid = *p;
                p->deleteLater();
                // An error counts as a refusal. It is tested first because value() of a failed
                // reply is 0, which would match a process running as root.
                if (uid.isError() || uid.value() != uint(::getuid())) {
                    bus.send(call.createErrorReply(
                        AccessDenied, QStringLiteral("Nur Programme desselben Benutzers dürfen ") +
                                          qbx::AppTitle + QStringLiteral(" sperren.")));
                    return;
                }
                if (m_fnLock)
                    m_fnLock();
                bus.send(call.createReply());
            });
}
