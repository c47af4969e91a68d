// Open and save dialogs that share one start folder for the whole run.
#include "FrameworkApp.h"
#include "Services.h"

#include <QFileInfo>

namespace tmfw {

namespace {

// Passes open and save requests to the application's modal handler and remembers the folder of the
// last file chosen. Both requests go through Run and differ only in fSave, so a save moves the
// start folder of the next open and the other way round.
class FileDialogs final : public IFileDialogs
{
public:
    explicit FileDialogs(FrameworkApp& app) : m_app(app) {}

    QString InitialFolder() override { return m_sInitialFolder; }
    void SetInitialFolder(const QString& s) override { m_sInitialFolder = s; }

    QString OpenFile(const QString& sInitialFolder, const QString& sFileName, const QString& sTitle,
                     const QString& sFilter, QWidget* pOwner, int lFlags) override
    {
        return Run(false, sInitialFolder, sFileName, sTitle, sFilter, pOwner, lFlags);
    }

    QString SaveFile(const QString& sInitialFolder, const QString& sFileName, const QString& sTitle,
                     const QString& sFilter, QWidget* pOwner, int lFlags) override
    {
        return Run(true, sInitialFolder, sFileName, sTitle, sFilter, pOwner, lFlags);
    }

private:
    QString Run(bool fSave, const QString& sInitialFolder, const QString& sFileName,
                const QString& sTitle, const QString& sFilter, QWidget* pOwner, int lFlags)
    {
        // A folder given by the caller wins for this call, but is not itself remembered.
        const QString sFolder = sInitialFolder.isEmpty() ? m_sInitialFolder : sInitialFolder;
        const QString sPath =
            m_app.Modal().FileDialog(fSave, sFolder, sFileName, sTitle, sFilter, lFlags, pOwner);
        // Choosing "/data/notes/a.txt" makes "/data/notes" the next start folder. An empty path
        // means cancelled and leaves the remembered folder alone.
        if (!sPath.isEmpty())
            m_sInitialFolder = QFileInfo(sPath).absolutePath();
        return sPath;
    }

    FrameworkApp& m_app;
    QString m_sInitialFolder;
};

} // namespace

std::unique_ptr<IFileDialogs> NewFileDialogs(FrameworkApp& app)
{
    return std::make_unique<FileDialogs>(app);
}

} // namespace tmfw
