#include "mGlobal.h"

#include "cuDataFile.h"
#include "cuEndSignals.h"
#include "frmDataFile.h"
#include "frmOptions.h"
#include "frmPassword.h"
#include "frmSplash.h"
#include "fuFwCore.h"
#include "mCommon.h"
#include "mConst.h"
#include "mFwModal.h"
#include "muFwHlp.h"
#include "muFwStart.h"
#include "pApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

using namespace tmfw;

namespace {

const QString ModuleName = QStringLiteral("mGlobal");

std::function<QWidget*()> g_fnMainWindowFactory;
std::function<bool()> g_fnEndUnasked;
std::function<bool(const QString&)> g_fnOpenHandedOver;
std::function<void()> g_fnLockOnRequest;
// A handed-over path waits at most this many tries of 200 ms for the main
// window (the start-up dialogs may still be open).
constexpr int MaxOpenTries = 600;
cuEndSignals* g_pEndSignals = nullptr;
// Modal windows closed for one request; one that will not close stops the
// closing after this many, and the end goes on regardless.
int g_lModalsClosed = 0;
bool g_fEndRequested = false;
constexpr int MaxModalsClosed = 20;
QPointer<QWidget> g_pMainWindow;
IFileDialogs* g_pFileDialogs = nullptr;

} // namespace

void KeepWindowsPainted()
{
    // At most every 40 ms: often enough to look alive, rarely enough to cost
    // nothing measurable.
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < 40)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceLast.start();
}

void SetMainWindowFactory(std::function<QWidget*()> fnFactory)
{
    g_fnMainWindowFactory = std::move(fnFactory);
}

QWidget* MainWindow()
{
    return g_pMainWindow.data();
}

IFileDialogs& FileDialogs()
{
    if (g_pFileDialogs)
        return *g_pFileDialogs;
    return fwFramework().Library().FileDialogs();
}

void RegisterForms()
{
    fwRegisterTypedForm<qbx::PasswordForm>(&frmPassword::Run);
    fwRegisterTypedForm<qbx::DataFileForm>(&frmDataFile::Run);
    fwRegisterTypedForm<qbx::OptionsForm>(&frmOptions::Run);
    fwRegisterTypedForm<qbx::NewDataFileForm>([](qbx::NewDataFileForm& form) {
        form.sPath = NewDataFileDialog(qobject_cast<QWidget*>(form.pOwner.data()));
        return form.sPath.isEmpty() ? 0 : 1;
    });
    fwRegisterTypedForm<qbx::CoreErrorForm>([](qbx::CoreErrorForm& form) {
        fuFwCore dlg(qobject_cast<QWidget*>(form.pOwner.data()));
        dlg.SetError(form.lNumber, form.sSource, form.sDescription);
        return dlg.exec();
    });
    frmSplash::Register();
}

void SetEndUnasked(std::function<bool()> fnEnd)
{
    g_fnEndUnasked = std::move(fnEnd);
}

bool EndIsRequested()
{
    return g_fEndRequested;
}

void EndOnRequest()
{
    g_fEndRequested = true;
    if (QWidget* pModal = QApplication::activeModalWidget();
        pModal && g_lModalsClosed < MaxModalsClosed) {
        // The question or dialog open now is cancelled; the end comes once
        // its caller has carried on and control is back in an event loop.
        ++g_lModalsClosed;
        if (auto* pDialog = qobject_cast<QDialog*>(pModal))
            pDialog->reject();
        else
            pModal->close();
        QTimer::singleShot(0, QCoreApplication::instance(), &EndOnRequest);
        return;
    }
    g_lModalsClosed = 0;
    if (g_fnEndUnasked && g_fnEndUnasked()) {
        // The window was told to end; the questions the end closed have
        // answered by now.
        g_fEndRequested = false;
        return;
    }
    if (!MainWindow() && !App() && !fwApp())
        return; // nothing runs that needs an orderly end
    // Start-up has not shown the main window yet: again in a moment.
    QTimer::singleShot(50, QCoreApplication::instance(), &EndOnRequest);
}

void SetOpenHandedOver(std::function<bool(const QString&)> fnOpen)
{
    g_fnOpenHandedOver = std::move(fnOpen);
}

namespace {
void TryOpenHandedOver(const QString& sPath, int lTry)
{
    if (!QApplication::activeModalWidget() && g_fnOpenHandedOver && g_fnOpenHandedOver(sPath))
        return;
    if (lTry < MaxOpenTries && (fwApp() || MainWindow()))
        QTimer::singleShot(200, QCoreApplication::instance(),
                           [sPath, lTry] { TryOpenHandedOver(sPath, lTry + 1); });
}
} // namespace

void OpenHandedOver(const QString& sPath)
{
    TryOpenHandedOver(sPath, 0);
}

void SetLockOnRequest(std::function<void()> fnLock)
{
    g_fnLockOnRequest = std::move(fnLock);
}

void LockOnRequest()
{
    if (g_fnLockOnRequest && MainWindow())
        g_fnLockOnRequest();
}

bool Main()
{
    try {
        RegisterForms();
        if (!fwInit(qbx::SupportEMail, true, qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey))
            return false;
        // From here on the instance lock is held: a SIGTERM or SIGHUP ends the
        // run in order instead of leaving the data file unsaved.
        if (!g_pEndSignals) {
            g_pEndSignals = new cuEndSignals;
            g_pEndSignals->setParent(QCoreApplication::instance());
            if (g_pEndSignals->Install())
                QObject::connect(g_pEndSignals, &cuEndSignals::EndRequested,
                                 [](int) { EndOnRequest(); });
        }
        g_pFileDialogs = &fwFramework().Library().FileDialogs();
        cuDataFile::SetDoEvents(&KeepWindowsPainted);
        SetApp(std::make_unique<pApp>());

        bool fCreateNewDataFile = false;
        if (!App()->Init(fCreateNewDataFile)) {
            EndApp();
            return false;
        }
        QWidget* pMain = g_fnMainWindowFactory ? g_fnMainWindowFactory() : nullptr;
        if (!pMain)
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Das Hauptfenster konnte nicht angelegt werden."));
        g_pMainWindow = pMain;
        pMain->show();
        return true;
    } catch (...) {
        fwErrShow(ModuleName, QStringLiteral("Main"));
        EndApp();
        return false;
    }
}

void EndApp()
{
    // Every step runs whatever the one before did; nothing is reported any
    // more. The application object goes first: it writes its settings
    // through the settings store, which fwTerminate releases.
    try {
        SetApp(nullptr);
    } catch (...) {
    }
    g_pFileDialogs = nullptr;
    cuDataFile::SetDoEvents(nullptr);
    fwTerminate(true);
    g_pMainWindow = nullptr;
}
