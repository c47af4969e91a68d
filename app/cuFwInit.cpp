/*
 * Loads the framework's shared library, creates its main object and connects the program to it.
 * Init runs the whole sequence: CmpInit searches the library folders and calls the exported create
 * function, the result becomes the application-wide object, its error settings are filled, and
 * last the help file is looked up. The search path, the help file setting and the kept library
 * handle are shared by the whole process; only the support address belongs to the instance.
 */
#include "cuFwInit.h"

#include "cuFwErrEventSink.h"
#include "mConst.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <optional>

using namespace tmfw;

#ifndef QBX_FRAMEWORK_INSTALL_DIR
#define QBX_FRAMEWORK_INSTALL_DIR "/usr/local/lib/quillbox"
#endif
// The installed manual's folder, relative to the installed program's folder.
#ifndef QBX_HELP_RELATIVE_DIR
#define QBX_HELP_RELATIVE_DIR "../share/quillbox/help"
#endif

namespace {

// Unset means the default folders. A list that has been set replaces them completely, and an empty
// one leaves CmpInit nowhere to look, so it raises.
std::optional<QStringList> g_vSearchPath;
QString g_sHelpFile = qbx::HelpFileName;

// The library stays loaded until the process ends: objects it created may be
// released late in shut-down, and unloading under them would crash.
QLibrary* g_pLibrary = nullptr;

// Ties a component number to the name its library creates it by and to the library's base name,
// without the "lib" and ".so" that CmpInit adds.
struct Component
{
    int lNumber;
    const char* szProgId;
    const char* szLibrary;
};
constexpr Component Components[] = {{64, "tmFwHlp40.tmFwHlpApp", "tmfwhl40"}};

} // namespace

cuFwInit::cuFwInit() : m_sSupportEMail(qbx::SupportEMail) {}

QStringList cuFwInit::LibrarySearchPath()
{
    if (g_vSearchPath)
        return *g_vSearchPath;
    // A program in /opt/q/bin gets /opt/q/bin, /opt/q/lib/quillbox and the compiled-in install
    // folder; cleanPath resolves the ".." step.
    const QString sApp = QCoreApplication::applicationDirPath();
    return {sApp, QDir::cleanPath(sApp + QStringLiteral("/../lib/quillbox")),
            QStringLiteral(QBX_FRAMEWORK_INSTALL_DIR)};
}

void cuFwInit::SetLibrarySearchPath(const QStringList& vFolders)
{
    g_vSearchPath = vFolders;
}

QString cuFwInit::LibraryFileName()
{
    // CmpInit uses this name in its error text, while the search builds its own from Components,
    // so the two have to be changed together.
    return QStringLiteral("libtmfwhl40.so");
}

QString cuFwInit::DefaultLibraryFolder()
{
    return QStringLiteral(QBX_FRAMEWORK_INSTALL_DIR);
}

void* cuFwInit::CmpInit(int lComponent)
{
    try {
        const Component* pCmp = nullptr;
        for (const Component& c : Components)
            if (c.lNumber == lComponent)
                pCmp = &c;
        if (!pCmp)
            throw FwError(
                ErrCannotCreateObject,
                QStringLiteral("Objekterstellung durch ActiveX-Komponente nicht möglich."));

        void* pObject = nullptr;
        QString sLoadError;
        // The first folder whose library delivers the object wins. A file that does not load,
        // lacks the create symbol or returns null for the name is unloaded again and the next
        // folder is tried, so one broken copy does not hide a good one.
        for (const QString& sFolder : LibrarySearchPath()) {
            const QString sFile = QDir(sFolder).filePath(
                QStringLiteral("lib%1.so").arg(QLatin1String(pCmp->szLibrary)));
            if (!QFileInfo::exists(sFile))
                continue;
            auto* pLib = new QLibrary(sFile);
            auto fnCreate =
                reinterpret_cast<TmFwCreateObjectFn>(pLib->resolve(TMFW_CREATE_OBJECT_SYMBOL));
            if (fnCreate)
                pObject = fnCreate(pCmp->szProgId);
            if (pObject) {
                // One handle keeps the library loaded for the rest of the run;
                // deleting a QLibrary does not unload it.
                if (g_pLibrary)
                    delete pLib;
                else
                    g_pLibrary = pLib;
                break;
            }
            sLoadError = pLib->errorString();
            pLib->unload();
            delete pLib;
        }
        if (!pObject) {
            // The installation hint names the library file and the folders the
            // program looks in, so a broken installation can be put right.
            const QString sDescription =
                QStringLiteral("Die Komponente '") + LibraryFileName() +
                QStringLiteral("' ist nicht korrekt installiert bzw. registriert. ") +
                QStringLiteral("\r\n\r\n") +
                QStringLiteral("Prüfen Sie, ob die betreffende Datei vorhanden ist (der "
                               "Standardordner ist '") +
                DefaultLibraryFolder() +
                QStringLiteral("') und registrieren Sie sie ggf. mit LDCONFIG neu. ") +
                QStringLiteral("\r\n\r\n") +
                QStringLiteral("Alternativ können Sie auch das komplette Tessmark Framework neu "
                               "installieren. ") +
                QStringLiteral("\r\n\r\n") +
                QStringLiteral("Sie können die neuste Version des Frameworks von unseren "
                               "Internetseiten unter ") +
                qbx::WebAddress + QStringLiteral(" herunterladen.");
            Q_UNUSED(sLoadError);
            throw FwError(ErrCannotCreateObject, sDescription);
        }
        return pObject;
    } catch (...) {
        // No value is returned after this call, so it has to leave by raising; Init relies on that
        // and uses the pointer without a null check.
        ErrRaisePlain(QStringLiteral("cuFwInit"), QStringLiteral("CmpInit"));
    }
}

bool cuFwInit::Init()
{
    try {
        auto* pFw = static_cast<IFramework*>(CmpInit(64));
        // Must come before InitHelpFile, which gives up silently while fwApp() is null.
        fwSetApp(pFw);
        pFw->SetModalHandler(fwModalProxy());
        IErrorSettings& settings = pFw->ErrorSettings();
        settings.SetAppTitle(qbx::AppTitle);
        settings.SetEventSink(std::make_shared<cuFwErrEventSink>());
        settings.SetProjectName(qbx::ProjectName);
        settings.SetReportFlag(true);
        settings.SetSupportEMail(m_sSupportEMail);
        InitHelpFile();
        return true;
    } catch (...) {
        ErrRaisePlain(QStringLiteral("cuFwInit"), QStringLiteral("Init"));
    }
}

QString cuFwInit::HelpFile()
{
    return g_sHelpFile;
}

void cuFwInit::SetHelpFile(const QString& s)
{
    g_sHelpFile = s;
}

void cuFwInit::InitHelpFile()
{
    // Every failure here is ignored: without a help file the program still runs,
    // only the help command has nothing to open.
    try {
        if (!fwApp())
            return;
        ResolveHelpFile(g_sHelpFile, QCoreApplication::applicationDirPath());
    } catch (...) {
    }
}

QString cuFwInit::InstalledHelpFolder(const QString& sAppDir)
{
    return QDir::cleanPath(sAppDir + QLatin1Char('/') + QStringLiteral(QBX_HELP_RELATIVE_DIR));
}

// With "quillbox.html" and /opt/q/bin the candidates are /opt/q/bin/quillbox.html,
// /opt/q/bin/help/quillbox.html and, with the default relative folder,
// /opt/q/share/quillbox/help/quillbox.html. If none exists the setting ends empty, and a later
// InitHelpFile changes nothing until SetHelpFile names a file again.
void cuFwInit::ResolveHelpFile(QString& sHelpFile, const QString& sAppDir)
{
    IFramework* pFw = fwApp();
    if (sHelpFile.isEmpty() || !pFw)
        return;
    IStringTools& st = pFw->Library().StringTools();
    // A path that still exists is kept as it is; one that has gone is cut down to its file name
    // and searched for again.
    if (sHelpFile.contains(QLatin1Char('/')) && !st.FileExists(sHelpFile))
        sHelpFile = st.FileNamePart(sHelpFile, false);
    if (sHelpFile.contains(QLatin1Char('/')))
        return;
    const QString sName = sHelpFile;
    const QString sFolder = st.EnsureTrailing(sAppDir, QStringLiteral("/"));
    sHelpFile = sFolder + sName;
    if (st.FileExists(sHelpFile))
        return;
    sHelpFile.clear();
    if (st.FolderExists(sFolder + QStringLiteral("help/"))) {
        sHelpFile = sFolder + QStringLiteral("help/") + sName;
        if (st.FileExists(sHelpFile))
            return;
        sHelpFile.clear();
    }
    // An installed program keeps its manual with the other shared data of its
    // prefix (<prefix>/share/quillbox/help), not beside the program.
    const QString sShared =
        st.EnsureTrailing(InstalledHelpFolder(sAppDir), QStringLiteral("/")) + sName;
    if (st.FileExists(sShared))
        sHelpFile = sShared;
}
