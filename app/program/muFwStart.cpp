#include "muFwStart.h"

#include "cuAppEx.h"
#include "cuFwInit.h"
#include "cuSingleInstance.h"
#include "mAppIcon.h"
#include "mConst.h"
#include "mForms.h"
#include "mFwModal.h"
#include "mGlobal.h"
#include "muFwHlp.h"
#include "pDataFileHandler.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <memory>

using namespace tmfw;

namespace {

std::unique_ptr<cuSingleInstance> g_pInstance;

// True inside QApplication::exec or a modal dialog's loop: objects handed to
// deleteLater are deleted when control returns there. Outside (start-up ended
// before the event loop, tests) nothing would ever delete them.
bool EventLoopRuns()
{
    return QThread::currentThread()->loopLevel() > 0;
}

// The window a second start should bring forward: the main window, and on top
// of it the modal dialog the user has to answer (at start-up the password
// dialog or the no-data-file dialog, before any main window exists).
bool ActivateThisInstance()
{
    bool fDone = false;
    if (QWidget* pMain = MainWindow())
        fDone = ForceForeground(pMain, SW_SHOWNORMAL);
    if (QWidget* pModal = QApplication::activeModalWidget())
        return ForceForeground(pModal->window(), SW_SHOWNORMAL);
    if (fDone)
        return true;
    for (QWidget* p : QApplication::topLevelWidgets())
        if (p->isVisible() && !p->parentWidget() && p->windowType() != Qt::Popup &&
            p->windowType() != Qt::ToolTip)
            return ForceForeground(p, SW_SHOWNORMAL);
    return false;
}

void InitToolkit()
{
    QCoreApplication::setApplicationName(qbx::ProjectName);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessmark"));
    // Every window of the program, the start-up dialogs first, shows its icon.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        SetAppIcon();
    // Qt's own buttons and file dialogs speak German like the rest of the
    // program. Without the translation package they stay English; the
    // program's own texts do not depend on it.
    static QTranslator* pQtTranslator = nullptr;
    if (!pQtTranslator && QCoreApplication::instance()) {
        auto* p = new QTranslator(QCoreApplication::instance());
        if (p->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(p);
            pQtTranslator = p;
        } else {
            delete p;
        }
    }
}

QString AlreadyRunningText()
{
    return QStringLiteral("Es läuft bereits eine Instanz von '") + qbx::AppTitle +
           QStringLiteral("'.\r\n") +
           QStringLiteral("Es ist nicht vorgesehen, mehrere Instanzen dieses Programms zu "
                          "starten.\r\n") +
           QStringLiteral("Bitte aktivieren Sie die laufende Instanz in der Taskleiste.");
}

} // namespace

bool fwInit(const QString& sSupportEMail, bool fSingleInstance, const QString& sRegAppKey,
            const QString& sFormPosSubKey, const QString& sRecentSubKey)
{
    if (fwApp())
        return true;
    try {
        InitToolkit();

        if (fSingleInstance) {
            auto pInstance = std::make_unique<cuSingleInstance>(&ActivateThisInstance);
            pInstance->SetOpenHandler(&OpenHandedOver);
            pInstance->SetLockHandler(&LockOnRequest);
            switch (pInstance->Lock()) {
            case cuSingleInstance::Taken:
                g_pInstance = std::move(pInstance);
                break;
            case cuSingleInstance::HeldByOther:
                if (!ActivatePrevInstance())
                    fwModal().MessageBox(AlreadyRunningText(), qbx::AppTitle, MbIconExclamation);
                fwTerminate(true);
                return false;
            case cuSingleInstance::Unavailable:
                // No lock could be made (no writable runtime folder): this run
                // goes on without the check.
                break;
            }
        }

        cuFwInit init;
        init.SetSupportEMail(sSupportEMail);
        if (!init.Init()) {
            fwTerminate(true);
            return false;
        }
        if (!sRegAppKey.isEmpty()) {
            auto pAppEx = std::make_unique<cuAppEx>();
            pAppEx->Init(sRegAppKey, sFormPosSubKey, sRecentSubKey);
            SetAppEx(std::move(pAppEx));
        }
        return true;
    } catch (...) {
        const FwError e = FwError::Current();
        try {
            qbx::CoreErrorForm form;
            form.lNumber = e.Number();
            form.sSource = e.Source();
            form.sDescription = e.Description();
            fwShowForm(form);
        } catch (...) {
            // The failure window itself failed; the plain report still tells
            // the user why the program ends.
            try {
                throw e;
            } catch (...) {
                ErrShowPlain(QStringLiteral("muFwHlp"), QStringLiteral("fwInit"));
            }
        }
        fwTerminate(true);
        return false;
    }
}

void fwTerminate(bool fUnloadForms)
{
    // Every step runs whatever the one before did: this is the last chance to
    // give the lock back.
    try {
        SetAppEx(nullptr);
    } catch (...) {
    }
    // From here on the framework counts as gone. The object itself goes only
    // after the windows that are unloaded below: while an event loop runs they
    // are deleted from it and may still hold its services (the tray icon, the
    // help window) until then.
    IFramework* pFramework = fwApp();
    fwSetApp(nullptr);
    if (fUnloadForms) {
        try {
            UnloadAllForms();
        } catch (...) {
        }
    }
    try {
        if (pFramework) {
            if (EventLoopRuns()) {
                auto* pAfterForms = new QObject;
                QObject::connect(pAfterForms, &QObject::destroyed,
                                 [pFramework] { delete pFramework; });
                pAfterForms->deleteLater();
            } else {
                delete pFramework;
            }
        }
    } catch (...) {
    }
    try {
        g_pInstance.reset();
    } catch (...) {
    }
}

void UnloadAllForms()
{
    const QWidgetList vWindows = QApplication::topLevelWidgets();
    const bool fDeferred = EventLoopRuns();
    for (qsizetype i = vWindows.size() - 1; i >= 0; --i) {
        QPointer<QWidget> p = vWindows.at(i);
        // A window with a parent goes with its parent.
        if (!p || p->parentWidget())
            continue;
        try {
            p->close();
            // The window that asked for the end may still be inside its own
            // close handler: from a running event loop it is deleted once
            // control is back there.
            if (fDeferred)
                p->deleteLater();
            else
                delete p.data();
        } catch (...) {
        }
    }
}

bool ActivatePrevInstance()
{
    // A data file on this start's command line (a double click on a ".qbx")
    // goes to the running instance, which offers to open it.
    return cuSingleInstance::AskRunningInstance(
        pDataFileHandler::CommandLineDataFile(QCoreApplication::arguments().mid(1)));
}

bool ForceForeground(QWidget* hWnd, int nCmdShow)
{
    if (!hWnd)
        return false;
    int lCommand = nCmdShow;
    if (nCmdShow == SW_SHOWNORMAL)
        lCommand = hWnd->isMinimized() ? SW_RESTORE : SW_SHOW;
    switch (lCommand) {
    case SW_HIDE:
        hWnd->hide();
        return false;
    case SW_RESTORE:
        // Back to the state before minimising, maximised included.
        hWnd->setWindowState(hWnd->windowState() & ~Qt::WindowMinimized);
        hWnd->show();
        break;
    default:
        hWnd->show();
        break;
    }
    hWnd->raise();
    hWnd->activateWindow();
    return hWnd->isVisible() && !hWnd->isMinimized();
}

bool fwHoldsInstanceLock()
{
    return g_pInstance && g_pInstance->IsHeld();
}
