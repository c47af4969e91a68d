/*
 * Hands out the framework's services from one application object. Shared services are created on
 * first request and kept in the object's own pointers, while the New... methods give the caller a
 * fresh object to own. Some factories receive the application itself, so what they return can
 * reach the other services through it. Programs get the application object by name through the
 * exported C function at the end.
 */
#include "FrameworkApp.h"

#include "Services.h"

#include <cstring>

namespace tmfw {

namespace {
// Keeps a lazily created service: created on first use, the same object after.
template <typename T, typename Fn> T& Lazy(std::unique_ptr<T>& p, Fn fnCreate)
{
    // If fnCreate throws, p stays empty and the next call tries again.
    if (!p)
        p = fnCreate();
    return *p;
}
} // namespace

FrameworkApp::FrameworkApp() = default;
FrameworkApp::~FrameworkApp() = default;

IModalHandler& FrameworkApp::Modal()
{
    if (!m_pModal)
        throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Dialogausgabe eingerichtet."),
                      QStringLiteral("tmFwHlp40.tmFwHlpApp"));
    return *m_pModal;
}

IErrorService& FrameworkApp::Errors()
{
    return Lazy(m_pErrors, [this] { return tmfw::NewErrorService(*this); });
}

std::unique_ptr<IErrorService> FrameworkApp::NewErrorService()
{
    return tmfw::NewErrorService(*this);
}

std::unique_ptr<IFileOperation> FrameworkApp::NewFileOperation()
{
    // The qualifier is needed: inside the class the bare name finds this method first, which would
    // call itself without end.
    return tmfw::NewFileOperation();
}

IStringTools& FrameworkApp::StringTools()
{
    return Lazy(m_pStringTools, [] { return NewStringTools(); });
}

IFileDialogs& FrameworkApp::FileDialogs()
{
    return Lazy(m_pFileDialogs, [this] { return NewFileDialogs(*this); });
}

IRegistry& FrameworkApp::Registry()
{
    return Lazy(m_pRegistry, [this] { return NewRegistry(*this); });
}

ISpecialFolders& FrameworkApp::SpecialFolders()
{
    return Lazy(m_pSpecialFolders, [] { return NewSpecialFolders(); });
}

IFormPositions& FrameworkApp::FormPositions()
{
    // One shared object, because the close watchers it puts on windows call back into it until its
    // destructor deletes them.
    return Lazy(m_pFormPositions, [this] { return NewFormPositions(*this); });
}

IPathCompactor& FrameworkApp::PathCompactor()
{
    return Lazy(m_pPathCompactor, [] { return NewPathCompactor(); });
}

IRecentFiles& FrameworkApp::RecentFiles()
{
    return Lazy(m_pRecentFiles, [this] { return NewRecentFiles(*this); });
}

ITrayIcon& FrameworkApp::TrayIcon()
{
    return Lazy(m_pTrayIcon, [] { return NewTrayIcon(); });
}

std::unique_ptr<IFontDialog> FrameworkApp::NewFontDialog()
{
    // The dialog keeps a reference to this application, so it must not outlive it.
    return tmfw::NewFontDialog(*this);
}

IFolderListing& FrameworkApp::FolderListing()
{
    return Lazy(m_pFolderListing, [] { return NewFolderListing(); });
}

IHelp& FrameworkApp::Help()
{
    return Lazy(m_pHelp, [] { return NewHelp(); });
}

IWindowTools& FrameworkApp::WindowTools()
{
    return Lazy(m_pWindowTools, [] { return NewWindowTools(); });
}

std::unique_ptr<ICommandLineParser> FrameworkApp::NewCommandLineParser()
{
    return tmfw::NewCommandLineParser();
}

std::unique_ptr<IIniFile> FrameworkApp::NewIniFile()
{
    return tmfw::NewIniFile();
}

} // namespace tmfw

extern "C" Q_DECL_EXPORT void* tmfwCreateObject(const char* szProgId)
{
    // The name must match exactly, letter case included; null or another name gives nullptr. The
    // cast fixes which pointer the void* carries, so the caller must cast it back to IFramework*,
    // and it owns the new object.
    if (szProgId && std::strcmp(szProgId, "tmFwHlp40.tmFwHlpApp") == 0)
        return static_cast<tmfw::IFramework*>(new tmfw::FrameworkApp);
    return nullptr;
}
