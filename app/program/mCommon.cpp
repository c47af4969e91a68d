#include "mCommon.h"

#include "mConst.h"
#include "mGlobal.h"
#include "muFwHlp.h"

#include <QCoreApplication>

using namespace tmfw;

namespace {

const QString ModuleName = QStringLiteral("mCommon");
constexpr int OpenFlags = OfnFileMustExist | OfnPathMustExist | OfnHideReadOnly;      // 6148
constexpr int NewFileFlags = OfnPathMustExist | OfnHideReadOnly | OfnOverwritePrompt; // 2054
constexpr int FolderPersonal = 5;
// The Linux counterpart of "c:\": a dialog that would start at the root of
// the file system starts in the documents folder instead.
const QString RootFolder = QStringLiteral("/");

QString g_sProgramFolder;

IFramework& Framework()
{
    IFramework* pFw = fwApp();
    if (!pFw)
        throw FwError(ErrCannotCreateObject, QStringLiteral("Das Framework ist nicht verfügbar."));
    return *pFw;
}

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
        return fwGetMsg(139, {qbx::AppTitle, qbx::DataFileExt, qbx::DataFileExt});
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("DataFileFilter"));
    }
}

QString OpenDataFileDialog(QWidget* pOwner)
{
    try {
        return FileDialogs().OpenFile(QString(), QString(), fwGetMsg(142), DataFileFilter(), pOwner,
                                      OpenFlags);
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("OpenDataFileDialog"));
    }
}

QString NewDataFileDialog(QWidget* pOwner)
{
    try {
        IFileDialogs& dialogs = FileDialogs();
        IStringTools& st = Framework().Library().StringTools();
        const QString sSep = QStringLiteral("/");
        const QString sInitial = dialogs.InitialFolder();
        // A new data file belongs with the user's documents, not beside the
        // program or at the root.
        if (st.EnsureTrailing(sInitial, sSep) == st.EnsureTrailing(ProgramFolder(), sSep) ||
            sInitial == RootFolder) {
            const QString sDocuments =
                Framework().Library().SpecialFolders().FolderPath(FolderPersonal);
            if (!sDocuments.isEmpty())
                dialogs.SetInitialFolder(sDocuments);
            if (st.FolderExists(sDocuments + qbx::AppTitle))
                dialogs.SetInitialFolder(sDocuments + qbx::AppTitle);
        }
        return dialogs.SaveFile(QString(), QStringLiteral("default.") + qbx::DataFileExt,
                                fwGetMsg(144), DataFileFilter(), pOwner, NewFileFlags);
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("NewDataFileDialog"));
    }
}

// The rule lives in the framework, where the recent-files list needs it too.
bool IsSameFile(const QString& sPath1, const QString& sPath2)
{
    try {
        return Framework().Library().StringTools().SameFile(sPath1, sPath2);
    } catch (...) {
        fwErrRaise(0, ModuleName, QStringLiteral("IsSameFile"));
    }
}
