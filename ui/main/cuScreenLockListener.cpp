#include "cuScreenLockListener.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Login1Session = QStringLiteral("org.freedesktop.login1.Session");

// Service, object path and interface of the screen savers that announce
// ActiveChanged(bool): the freedesktop name (KDE, and others that offer it),
// GNOME, MATE, Cinnamon and Xfce, each under its own name. KDE sends it on
// both of its paths; locking twice is harmless.
struct ScreenSaver
{
    const char* szService;
    const char* szPath;
    const char* szInterface;
};
constexpr ScreenSaver ScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver"},
};

} // namespace

cuScreenLockListener::cuScreenLockListener(QObject* pParent) : QObject(pParent) {}

cuScreenLockListener::~cuScreenLockListener()
{
    Stop();
}

QString cuScreenLockListener::SessionPath(const QString& sSessionId)
{
    QString s = QStringLiteral("/org/freedesktop/login1/session/");
    if (sSessionId.isEmpty())
        return s + QLatin1Char('_');
    const QByteArray id = sSessionId.toUtf8();
    for (qsizetype i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool fPlain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i > 0 && c >= '0' && c <= '9');
        if (fPlain)
            s += QLatin1Char(c);
        else
            s += QLatin1Char('_') + QString::number(uchar(c), 16).rightJustified(2, u'0');
    }
    return s;
}

void cuScreenLockListener::ListenDefault()
{
    Listen(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

void cuScreenLockListener::Listen(const QDBusConnection& session, const QDBusConnection& system)
{
    Stop();
    m_session = session;
    m_system = system;
    if (m_session->isConnected()) {
        for (const ScreenSaver& s : ScreenSavers)
            m_session->connect(QLatin1String(s.szService), QLatin1String(s.szPath),
                               QLatin1String(s.szInterface), QStringLiteral("ActiveChanged"), this,
                               SLOT(ScreenSaver_ActiveChanged(bool)));
    }
    if (!m_system->isConnected())
        return;
    // A suspend (lid closed, the menu's "Bereitschaft") is announced to every
    // program before it happens; the machine is then out of the user's sight.
    m_system->connect(Login1Service, Login1Path, Login1Manager, QStringLiteral("PrepareForSleep"),
                      this, SLOT(Manager_PrepareForSleep(bool)));
    // Our own session only: another user's lock screen is not ours.
    const QString sId = qEnvironmentVariable("XDG_SESSION_ID");
    if (!sId.isEmpty()) {
        ListenToSession(SessionPath(sId));
        return;
    }
    // Without the variable logind tells which session the program runs in;
    // asked without waiting, so a slow or missing logind never holds the start.
    QDBusMessage call = QDBusMessage::createMethodCall(Login1Service, Login1Path, Login1Manager,
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(::getpid());
    auto* pWatcher = new QDBusPendingCallWatcher(m_system->asyncCall(call), this);
    connect(pWatcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* p) {
        const QDBusPendingReply<QDBusObjectPath> reply = *p;
        if (!reply.isError() && m_system)
            ListenToSession(reply.value().path());
        p->deleteLater();
    });
}

void cuScreenLockListener::ListenToSession(const QString& sPath)
{
    m_sSessionPath = sPath;
    m_system->connect(Login1Service, sPath, Login1Session, QStringLiteral("Lock"), this,
                      SLOT(Session_Lock()));
}

void cuScreenLockListener::Stop()
{
    if (m_session && m_session->isConnected()) {
        for (const ScreenSaver& s : ScreenSavers)
            m_session->disconnect(QLatin1String(s.szService), QLatin1String(s.szPath),
                                  QLatin1String(s.szInterface), QStringLiteral("ActiveChanged"),
                                  this, SLOT(ScreenSaver_ActiveChanged(bool)));
    }
    if (m_system && m_system->isConnected())
        m_system->disconnect(Login1Service, Login1Path, Login1Manager,
                             QStringLiteral("PrepareForSleep"), this,
                             SLOT(Manager_PrepareForSleep(bool)));
    if (m_system && m_system->isConnected() && !m_sSessionPath.isEmpty())
        m_system->disconnect(Login1Service, m_sSessionPath, Login1Session, QStringLiteral("Lock"),
                             this, SLOT(Session_Lock()));
    m_session.reset();
    m_system.reset();
    m_sSessionPath.clear();
}

void cuScreenLockListener::ScreenSaver_ActiveChanged(bool fActive)
{
    // Only the screen going dark; waking up is the user's unlock, not ours.
    if (fActive)
        emit ScreenLocked();
}

void cuScreenLockListener::Session_Lock()
{
    // A desktop that answers Lock by starting its screen saver may send ActiveChanged as well, so
    // receivers must accept two ScreenLocked for one lock.
    emit ScreenLocked();
}

void cuScreenLockListener::Manager_PrepareForSleep(bool fStart)
{
    // Only the way into the sleep; waking up again unlocks nothing.
    if (fStart)
        emit ScreenLocked();
}
