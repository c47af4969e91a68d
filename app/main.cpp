// Program entry: the application, the program's icon, the main window as what
// Main() shows, then the event loop.
#include "frmMain.h"
#include "mAppIcon.h"
#include "mCoreDump.h"
#include "mGlobal.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // A core file would hold the password and the notes in the clear.
    DisableCoreDumps();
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
    SetEndUnasked([] {
        auto* pMain = qobject_cast<frmMain*>(MainWindow());
        if (!pMain)
            return false;
        pMain->EndUnasked();
        return true;
    });
    if (!Main())
        return 0;
    return app.exec();
}
