#include "mCommon.h"

#include "mConst.h"
#include "mGlobal.h"
#include "muFwHlp.h"
#include "pApp.h"

#include <QCoreApplication>
#include <QDir>

using namespace tmfw;

namespace {

const QString ModuleName = QStringLiteral("mCommon");
constexpr int OpenFlags = OfnFileMustExist | OfnPathMustExist | OfnHideReadOnly;      // 6148
// OfnFileMustExist is absent because a new file's name need not exist yet.
constexpr int NewFileFlags = OfnPathMustExist | OfnHideReadOnly | OfnOverwritePrompt; // 2054
constexpr int FolderPersonal = 5;
// The Linux counterpart of "c:\": a dialog that would start at the root of
// the file system starts in the documents folder instead.
const QString RootFolder = QStringLiteral("/");

// Empty means not overridden, so setting an empty folder brings back the application's own
// directory.
QString g_sProgramFolder;

} // namespace

QString ProgramFolder()
{
    if (!g_sProgramFolder.isEmpty())
        return g_sProgramFolder;
    return QCoreApplication::applicationDirPath();
}

void SetProgramFolder(const QString& sFolder)
{
    g_sProgramFolder = sFolder;
}

QString DataFileFilter()
{
    try {
        // The extension goes in twice, once for the visible label and once for the pattern after
        // the "|".
        return fwGetMsg(139, {qbx::AppTitle, qbx::DataFileExt, qbx::DataFileExt});
    } catch (...) {
        // No return follows, so this relies on fwErrRaise leaving by an exception.
        fwErrRaise(0, ModuleName, QStringLiteral("DataFileFilter"));
    }
}

QString UserFilesFolder(const QString& sFolder)
{
    try {
        IFramework& fw = fwFramework();
        IStringTools& st = fw.Library().StringTools();
        const QString sSep = QStringLiteral("/");
        if (!sFolder.isEmpty() && sFolder != RootFolder &&
            st.EnsureTrailing(sFolder, sSep) != st.EnsureTrailing(ProgramFolder(), sSep))
            return sFolder;
        if (pApp* pTheApp = App(); pTheApp && pTheApp->DataFile()) {
            const QString sDataFolder = st.FolderPart(pTheApp->DataFilename());
            if (!sDataFolder.isEmpty() && st.FolderExists(sDataFolder))
                return sDataFolder;
        }
        const QString sDocuments = fw.Library().SpecialFolders().FolderPath(FolderPersonal);
        // Without a documents folder the home folder, not wherever the
        // program happened to be started from.
        if (sDocuments.isEmpty())
            return QDir::homePath();
        const QString sOwn = st.EnsureTrailing(sDocuments, sSep) + qbx::AppTitle;
        return st.FolderExists(sOwn) ? sOwn : sDocuments;
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("UserFilesFolder"));
    }
}

QString OpenDataFileDialog(QWidget* pOwner)
{
    try {
        IFileDialogs& dialogs = FileDialogs();
        dialogs.SetInitialFolder(UserFilesFolder(dialogs.InitialFolder()));
        return dialogs.OpenFile(QString(), QString(), fwGetMsg(142), DataFileFilter(), pOwner,
                                OpenFlags);
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("OpenDataFileDialog"));
    }
}

QString NewDataFileDialog(QWidget* pOwner)
{
    try {
        IFileDialogs& dialogs = FileDialogs();
        // A new data file belongs with the user's files, not beside the
        // program or at the root.
        dialogs.SetInitialFolder(UserFilesFolder(dialogs.InitialFolder()));
        return dialogs.SaveFile(QString(), QStringLiteral("default.") + qbx::DataFileExt,
                                fwGetMsg(144), DataFileFilter(), pOwner, NewFileFlags);
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("NewDataFileDialog"));
    }
}

QString FolderGivenText(const QString& sPath)
{
    // With a single arg call, a "%1" inside the path itself stays untouched.
    return QStringLiteral("Die in der Kommandozeile angegebene Datendatei '%1' ist ein Ordner "
                          "und keine Datei.")
        .arg(sPath);
}

// The rule lives in the framework, where the recent-files list needs it too.
bool IsSameFile(const QString& sPath1, const QString& sPath2)
{
    try {
        return fwStringTools().SameFile(sPath1, sPath2);
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("IsSameFile"));
    }
}
