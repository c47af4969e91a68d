// Program entry: the program's own options, then the application, the
// program's icon, the main window as what Main() shows, the name on the
// session bus, and the event loop.
#include "cuLockService.h"
#include "frmMain.h"
#include "mAppIcon.h"
#include "mCommandLine.h"
#include "mCoreDump.h"
#include "mGlobal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>

int main(int argc, char** argv)
{
    // A core file would hold the password and the notes in the clear.
    DisableCoreDumps();
    // Before the QApplication: it needs a display, and --help or --version
    // from a terminal without one must still answer.
    QStringList vArgs;
    for (int i = 1; i < argc; ++i)
        vArgs << QString::fromLocal8Bit(argv[i]);
    const CommandLineRequest request = ReadCommandLine(vArgs);
    if (request.action != CommandLineRequest::OpenWindow) {
        // The lock request talks over a local socket, which wants an
        // application object; this one needs no display.
        QCoreApplication core(argc, argv);
        return RunCommandLineRequest(request);
    }
    QApplication app(argc, argv);
    SetAppIcon();
    SetMainWindowFactory([] { return new frmMain; });
    SetOpenHandedOver([](const QString& sPath) {
        auto* pMain = qobject_cast<frmMain*>(MainWindow());
        if (!pMain)
            return false;
        pMain->OpenHandedOver(sPath);
        return true;
    });
    SetLockOnRequest([] {
        if (auto* pMain = qobject_cast<frmMain*>(MainWindow()))
            pMain->RequestLock();
    });
    SetEndUnasked([] {
        auto* pMain = qobject_cast<frmMain*>(MainWindow());
        if (!pMain)
            return false;
        pMain->EndUnasked();
        return true;
    });
    if (!Main())
        return 0;
    // Only the running instance gets here; scripts and screen-locker hooks
    // lock it over the session bus as --lock does over the local socket.
    cuLockService lockService(&LockOnRequest);
    lockService.Register(QDBusConnection::sessionBus());
    return app.exec();
}
