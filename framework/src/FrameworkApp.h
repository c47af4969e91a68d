// The framework main object: owns the services and the error configuration.
#pragma once

#include "tmfw/Framework.h"

namespace tmfw {

// One object plays all seven interfaces. Only IFramework is a public base; the other six are
// private, so outside code reaches them through the accessors below, which return *this as the
// wanted interface. Those references therefore end with the app, and the private overrides stay
// callable through them because access is checked against the interface.
class FrameworkApp final : public IFramework,
                           private IErrorSettings,
                           private ILibrary,
                           private ISettingsServices,
                           private IDialogs,
                           private ISystemTools,
                           private IStartupTools
{
public:
    FrameworkApp();
    ~FrameworkApp() override;

    IErrorSettings& ErrorSettings() override { return *this; }
    IErrorService& Errors() override;
    ILibrary& Library() override { return *this; }
    ISettingsServices& Settings() override { return *this; }
    IDialogs& Dialogs() override { return *this; }
    ISystemTools& System() override { return *this; }
    IStartupTools& Startup() override { return *this; }
    std::unique_ptr<IFileOperation> NewFileOperation() override;
    // Unlike Errors(), gives a separate error service on each call, though it is built on this
    // same app and so must not outlive it.
    std::unique_ptr<IErrorService> NewErrorService() override;
    // The handler is borrowed, never deleted here, and must stay alive while dialogs can be shown.
    // Passing null removes it, after which Modal() throws.
    void SetModalHandler(IModalHandler* pHandler) override { m_pModal = pHandler; }

    // What the services share.
    IModalHandler& Modal();
    QString AppTitle() const { return m_sAppTitle; }
    QString ProjectName() const { return m_sProjectName; }
    QString SupportEMail() const { return m_sSupportEMail; }
    // Null until a sink is set. The raw pointer carries no share of ownership, so fetch it anew
    // for each use: SetEventSink() may release the old sink.
    tmIErrEventSink* EventSink() const { return m_pSink.get(); }
    // Registry() is private here, so services that hold a FrameworkApp, such as the form
    // positions, come in this way and share the one lazily created object.
    IRegistry& RegistryService() { return Registry(); }
    IStringTools& StringToolsService() { return StringTools(); }

private:
    // IErrorSettings
    void SetAppTitle(const QString& s) override { m_sAppTitle = s; }
    void SetEventSink(std::shared_ptr<tmIErrEventSink> p) override { m_pSink = std::move(p); }
    void SetProjectName(const QString& s) override { m_sProjectName = s; }
    void SetReportFlag(bool f) override { m_fReportFlag = f; }
    void SetSupportEMail(const QString& s) override { m_sSupportEMail = s; }
    // ILibrary
    IStringTools& StringTools() override;
    IFileDialogs& FileDialogs() override;
    IRegistry& Registry() override;
    ISpecialFolders& SpecialFolders() override;
    // ISettingsServices
    IFormPositions& FormPositions() override;
    IPathCompactor& PathCompactor() override;
    IRecentFiles& RecentFiles() override;
    ITrayIcon& TrayIcon() override;
    // IDialogs
    std::unique_ptr<IFontDialog> NewFontDialog() override;
    // ISystemTools
    IFolderListing& FolderListing() override;
    IHelp& Help() override;
    IWindowTools& WindowTools() override;
    // IStartupTools
    std::unique_ptr<ICommandLineParser> NewCommandLineParser() override;
    std::unique_ptr<IIniFile> NewIniFile() override;

    QString m_sAppTitle;
    QString m_sProjectName;
    QString m_sSupportEMail;
    bool m_fReportFlag = false;
    std::shared_ptr<tmIErrEventSink> m_pSink;
    IModalHandler* m_pModal = nullptr;

    // Members are destroyed in reverse order, so keep m_pFormPositions below m_pRegistry and
    // m_pStringTools, which it uses: its window watchers are then gone before the registry they
    // write to.
    std::unique_ptr<IErrorService> m_pErrors;
    std::unique_ptr<IStringTools> m_pStringTools;
    std::unique_ptr<IFileDialogs> m_pFileDialogs;
    std::unique_ptr<IRegistry> m_pRegistry;
    std::unique_ptr<ISpecialFolders> m_pSpecialFolders;
    std::unique_ptr<IFormPositions> m_pFormPositions;
    std::unique_ptr<IPathCompactor> m_pPathCompactor;
    std::unique_ptr<IRecentFiles> m_pRecentFiles;
    std::unique_ptr<ITrayIcon> m_pTrayIcon;
    std::unique_ptr<IFolderListing> m_pFolderListing;
    // Its destructor deletes the help windows only while the QCoreApplication exists, so the order
    // in which the two end decides whether they are torn down here.
    std::unique_ptr<IHelp> m_pHelp;
    std::unique_ptr<IWindowTools> m_pWindowTools;
};

} // namespace tmfw
