/*
 * Prepares the process for a test run and settles its exit code. The environment is redirected
 * first, because QApplication reads it when it is created; the framework is started after that.
 * One shared modal handler links the start to the end: forms it could not report to a test turn a
 * passing run into a failing one.
 */
#include "TestEnv.h"

#include "cuFwInit.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace qbxtest {

namespace {
// Null until the home exists, which also makes a second IsolateEnvironment call return at once.
QTemporaryDir* g_pHome = nullptr;
}

void IsolateEnvironment()
{
    if (g_pHome)
        return;
    g_pHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/qbxtest-XXXXXX"));
    const QString sHome = g_pHome->path();
    for (const char* szSub : {"config", "data", "cache", "runtime", "Documents"})
        QDir(sHome).mkpath(QString::fromLatin1(szSub));
    // The XDG rules want the runtime folder accessible to its owner alone.
    QFile::setPermissions(sHome + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", sHome.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sHome + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (sHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sHome + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (sHome + QStringLiteral("/state")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (sHome + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (sHome + QStringLiteral("/Documents")).toLocal8Bit());
    // The user's own session bus stays out of reach: the program takes its
    // name there and listens to the screen savers. A test that needs a bus
    // starts one of its own (PrivateBus.h).
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            ("unix:path=" + sHome + QStringLiteral("/runtime/no-bus")).toLocal8Bit());
    // A platform chosen by the caller wins; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
}

QString HomeDir()
{
    return g_pHome ? g_pHome->path() : QString();
}

ScriptedModal& Modal()
{
    static ScriptedModal modal;
    return modal;
}

void StartFramework()
{
    // Set before the early return, so a repeated call reinstates the scripted handler.
    fwSetModalHandler(&Modal());
    if (fwApp())
        return;
    cuFwInit::SetLibrarySearchPath({QStringLiteral(QBX_TEST_BIN_DIR)});
    try {
        cuFwInit init;
        init.Init();
    } catch (const tmfw::FwError& e) {
        std::fprintf(stderr, "framework not loaded: %s\n", qPrintable(e.Description()));
        std::exit(3);
    }
}

int FinishRun(int lQExecResult)
{
    // With 2 unreported forms, 0 becomes 1, while 3 failures stay 3.
    if (lQExecResult == 0 && Modal().UnreportedCount() > 0)
        return 1;
    return lQExecResult;
}

} // namespace qbxtest
