// A D-Bus daemon of the test's own, stopped with the test, and the
// connections a test opens to it, closed with it.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qbxtest {

class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon; false when there is none to start. fAnyUser lets
    // other users connect as well (as a badly set-up bus would), for the
    // tests of what the program does with their calls.
    bool Start(bool fAnyUser = false);
    QString Address() const { return m_sAddress; }
    // A connection of its own under sName (closed with the bus).
    QDBusConnection Connect(const QString& sName);

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    QString m_sAddress;
    QStringList m_vNames;
};

} // namespace qbxtest
