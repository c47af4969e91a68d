// The program's name on the session bus: a Lock call locks, but only from a
// caller of the same user, and only one instance holds the name. Every call
// goes through a private bus to a real D-Bus client (gdbus).
#include "ProgramTestUtil.h"

#include "PrivateBus.h"
#include "cuLockService.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

using namespace qbxtest;

class TestLockService : public QObject
{
    Q_OBJECT

    // Calls the program's Lock over sAddress as gdbus does from a script;
    // with fOtherUser as the user "nobody".
    static QProcess* CallLock(QObject* pParent, const QString& sAddress, bool fOtherUser)
    {
        auto* p = new QProcess(pParent);
        QStringList vArgs{QStringLiteral("call"),
                          QStringLiteral("--address"),
                          sAddress,
                          QStringLiteral("--dest"),
                          cuLockService::ServiceName,
                          QStringLiteral("--object-path"),
                          cuLockService::ObjectPath,
                          QStringLiteral("--method"),
                          cuLockService::InterfaceName + QStringLiteral(".Lock")};
        const QString sGdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
        if (fOtherUser) {
            vArgs.prepend(sGdbus);
            vArgs = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")} +
                    vArgs;
            p->start(QStandardPaths::findExecutable(QStringLiteral("setpriv")), vArgs);
        } else {
            p->start(sGdbus, vArgs);
        }
        return p;
    }

private slots:
    void lockObeysOnlyTheSameUser_data()
    {
        QTest::addColumn<bool>("fOtherUser");
        QTest::addColumn<bool>("fLocks");
        QTest::newRow("same user") << false << true;
        QTest::newRow("another user") << true << false;
    }

    void lockObeysOnlyTheSameUser()
    {
        QFETCH(bool, fOtherUser);
        QFETCH(bool, fLocks);
        if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
            QSKIP("gdbus is not installed");
        if (fOtherUser && (::getuid() != 0 ||
                           QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()))
            QSKIP("a call as another user needs root and setpriv");
        PrivateBus bus;
        if (!bus.Start(fOtherUser))
            QSKIP("no D-Bus daemon could be started");
        QDBusConnection connection = bus.Connect(QStringLiteral("lock-service"));
        QVERIFY(connection.isConnected());
        int nLocks = 0;
        cuLockService service([&nLocks] { ++nLocks; });
        QVERIFY(service.Register(connection));

        QProcess* p = CallLock(this, bus.Address(), fOtherUser);
        QVERIFY(p->waitForStarted(5000));
        // The service answers from this event loop, so the wait runs it.
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::NotRunning, 20000);
        const QString sErr = QString::fromLocal8Bit(p->readAllStandardError());
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2((p->exitCode() == 0) == fLocks, qPrintable(sErr));
        QCOMPARE(nLocks, fLocks ? 1 : 0);
        if (!fLocks)
            QVERIFY2(sErr.contains(cuLockService::AccessDenied), qPrintable(sErr));
        delete p;
    }

    // A second instance (started without the instance lock) finds the name
    // taken; a call still reaches the first one.
    void theNameIsTheFirstInstancesOnly()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
            QSKIP("gdbus is not installed");
        PrivateBus bus;
        if (!bus.Start())
            QSKIP("no D-Bus daemon could be started");
        int nFirst = 0;
        int nSecond = 0;
        cuLockService first([&nFirst] { ++nFirst; });
        cuLockService second([&nSecond] { ++nSecond; });
        QVERIFY(first.Register(bus.Connect(QStringLiteral("lock-first"))));
        QVERIFY(!second.Register(bus.Connect(QStringLiteral("lock-second"))));

        QProcess* p = CallLock(this, bus.Address(), false);
        QVERIFY(p->waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::NotRunning, 20000);
        QCOMPARE(p->exitCode(), 0);
        QCOMPARE(nFirst, 1);
        QCOMPARE(nSecond, 0);
        delete p;
    }

    // Without a bus the program runs on without the name.
    void noBusNoName()
    {
        cuLockService service([] {});
        QVERIFY(!service.Register(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("lock-nobus"))));
        QDBusConnection::disconnectFromBus(QStringLiteral("lock-nobus"));
    }
};

int main(int argc, char** argv)
{
    IsolateEnvironment();
    QApplication app(argc, argv);
    StartFramework();
    TestLockService tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return FinishRun(QTest::qExec(&tc, argc, argv));
}
#include "tst_lockservice.moc"
