#include "mGlobal.h"

#include "cuDataFile.h"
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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

using namespace tmfw;

namespace {

const QString ModuleName = QStringLiteral("mGlobal");

std::function<QWidget*()> g_fnMainWindowFactory;
QPointer<QWidget> g_pMainWindow;
IFileDialogs* g_pFileDialogs = nullptr;

QWidget* OwnerOf(const QVariantMap& vData)
{
    return qobject_cast<QWidget*>(vData.value(QStringLiteral("pOwner")).value<QObject*>());
}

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
    IFramework* pFw = fwApp();
    if (!pFw)
        throw FwError(ErrCannotCreateObject, QStringLiteral("Das Framework ist nicht verfügbar."));
    return pFw->Library().FileDialogs();
}

void RegisterForms()
{
    fwRegisterForm(QStringLiteral("frmPassword"), &frmPassword::Run);
    fwRegisterForm(QStringLiteral("frmDataFile"), &frmDataFile::Run);
    fwRegisterForm(QStringLiteral("frmOptions"), &frmOptions::Run);
    fwRegisterForm(QStringLiteral("dlgNewDataFile"), [](QVariantMap& vData) {
        const QString sPath = NewDataFileDialog(OwnerOf(vData));
        vData.insert(QStringLiteral("sPath"), sPath);
        return sPath.isEmpty() ? 0 : 1;
    });
    fwRegisterForm(QStringLiteral("fuFwCore"), [](QVariantMap& vData) {
        fuFwCore dlg(OwnerOf(vData));
        dlg.SetError(vData.value(QStringLiteral("lNumber")).toInt(),
                     vData.value(QStringLiteral("sSource")).toString(),
                     vData.value(QStringLiteral("sDescription")).toString());
        return dlg.exec();
    });
    frmSplash::Register();
}

bool Main()
{
    try {
        RegisterForms();
        if (!fwInit(qbx::SupportEMail, true, qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey))
            return false;
        g_pFileDialogs = &fwApp()->Library().FileDialogs();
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
