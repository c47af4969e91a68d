// A second start with a data file on its command line (a double click on a
// ".qbx" while the program runs): it hands the full path to the running
// instance, which brings its window forward and then offers the file.
#include "ProgramTestUtil.h"

#include "cuSingleInstance.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace qbxtest;

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    void pathGoesToTheRunningInstance_data()
    {
        QTest::addColumn<QStringList>("vArgs");
        QTest::addColumn<QString>("sExpected"); // relative to the start folder; "" none
        QTest::newRow("full path") << QStringList{"{dir}/notizen.qbx"} << "notizen.qbx";
        QTest::newRow("relative name") << QStringList{"notizen.qbx"} << "notizen.qbx";
        QTest::newRow("capitals, after another argument")
            << QStringList{"liste.txt", "sub/../NOTIZEN.QBX"} << "NOTIZEN.QBX";
        QTest::newRow("no data file") << QStringList{} << "";
    }
    void pathGoesToTheRunningInstance()
    {
        QFETCH(QStringList, vArgs);
        QFETCH(QString, sExpected);
        QTemporaryDir dir;
        for (QString& s : vArgs)
            s.replace(QStringLiteral("{dir}"), dir.path());

        int lActivated = 0;
        QStringList vHandedOver;
        cuSingleInstance instance([&lActivated] {
            ++lActivated;
            return true;
        });
        instance.SetOpenHandler([&vHandedOver](const QString& s) { vHandedOver << s; });
        QCOMPARE(instance.Lock(), cuSingleInstance::Taken);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(dir.path());
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(QBX_PROGRAM_PATH), vArgs);
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(lActivated, 1);
        // The open comes after the answer, from the event loop.
        if (sExpected.isEmpty()) {
            QTest::qWait(50);
            QVERIFY(vHandedOver.isEmpty());
        } else {
            QTRY_COMPARE(vHandedOver, QStringList{QDir(dir.path()).filePath(sExpected)});
        }
        instance.Release();
    }
};

QBX_TEST_MAIN(TestHandOver)
#include "tst_handover.moc"
