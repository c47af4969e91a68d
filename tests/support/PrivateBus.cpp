/*
 * Runs a dbus-daemon as a child process and hands out named connections to it. Connect depends on
 * a successful Start, which reads the bus address from the daemon's output. Each name given to
 * Connect is kept, so that the destructor can drop the connections before it stops the daemon.
 */
#include "PrivateBus.h"

#include <QFile>
#include <QStandardPaths>

namespace qbxtest {

namespace {

// A session bus as Debian's, with every user let in.
const char* const AnyUserConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::~PrivateBus()
{
    for (const QString& sName : m_vNames)
        QDBusConnection::disconnectFromBus(sName);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // The daemon gets three seconds to end by itself before it is killed; the wait below then
        // lets the kill take effect.
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool PrivateBus::Start(bool fAnyUser)
{
    const QString sDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (sDaemon.isEmpty() || !m_dir.isValid())
        return false;
    // Without forking, the daemon stays the process that m_process controls, and it prints its
    // address to descriptor 1, the standard output read below.
    QStringList vArgs{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
    if (fAnyUser) {
        const QString sConfig = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(sConfig);
        if (!file.open(QIODevice::WriteOnly) || file.write(AnyUserConfig) < 0)
            return false;
        file.close();
        vArgs << QStringLiteral("--config-file=") + sConfig;
    } else {
        vArgs << QStringLiteral("--session");
    }
    m_process.start(sDaemon, vArgs);
    if (!m_process.waitForStarted(5000))
        return false;
    // Waits in steps of 100 ms, about five seconds at most, for a whole line, so that half an
    // address is not taken.
    for (int i = 0; i < 50 && !m_process.canReadLine(); ++i)
        m_process.waitForReadyRead(100);
    m_sAddress = QString::fromUtf8(m_process.readLine()).trimmed();
    return !m_sAddress.isEmpty();
}

QDBusConnection PrivateBus::Connect(const QString& sName)
{
    m_vNames << sName;
    return QDBusConnection::connectToBus(m_sAddress, sName);
}

} // namespace qbxtest
