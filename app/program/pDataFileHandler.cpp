#include "pDataFileHandler.h"

#include "cuAppEx.h"
#include "mCommon.h"
#include "mConst.h"
#include "mForms.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariantMap>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileHandler");
// Written by the destructor and read by DataFileFromRegistry; both must use the same name, or the
// remembered file is not found at the next start.
const QString ValDataFile = QStringLiteral("DataFile");

} // namespace

pDataFileHandler::pDataFileHandler() = default;

pDataFileHandler::~pDataFileHandler()
{
    try {
        // On Linux two names that differ in letter case are two files: only
        // the same name counts as unchanged.
        if (!m_sDataFilename.isEmpty() && (m_sDataFilename != m_sStartupName || m_fWriteBack)) {
            TheAppEx().Registry().SaveSetting(QString(), ValDataFile, HKEY_CURRENT_USER,
                                              m_sDataFilename, RegSz);
            AppEx()->RecentFiles().Add(m_sDataFilename);
        }
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Class_Terminate"));
    }
}

QString pDataFileHandler::DataFilename()
{
    try {
        if (m_sDataFilename.isEmpty()) {
            m_sDataFilename = GetDataFile();
            m_sStartupName = m_sDataFilename;
            RemoveExportLeftovers(m_sDataFilename);
        }
        return m_sDataFilename;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("DataFilename (Get)"));
    }
}

void pDataFileHandler::SetDataFilename(const QString& s)
{
    m_sDataFilename = s;
}

// The new-file flag is cleared first because a cancelled dialog returns without setting it. The
// start-up name moves along, so it is m_fWriteBack, set before GetDataFile first reached the
// dialog, that gets the new choice remembered.
QString pDataFileHandler::ChooseAgain()
{
    try {
        m_fNewDataFile = false;
        m_sDataFilename = DataFileFromDialog();
        m_sStartupName = m_sDataFilename;
        return m_sDataFilename;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ChooseAgain"));
    }
}

void pDataFileHandler::RemoveExportLeftovers(const QString& sDataFile)
{
    if (sDataFile.isEmpty())
        return;
    // An export killed before its rename left every note in the clear under
    // a temporary name beside the export; the one the window proposes for
    // this data file is taken away at the start. Only a courtesy: a folder
    // that cannot be read keeps the start from nothing.
    try {
        IStringTools& st = fwStringTools();
        const QString sFolder = UserFilesFolder(st.FolderPart(sDataFile));
        if (!sFolder.isEmpty())
            st.RemoveExportLeftovers(st.EnsureTrailing(sFolder, QStringLiteral("/")) +
                                     st.FileBaseName(sDataFile) + QStringLiteral(".txt"));
    } catch (...) {
    }
}

QString pDataFileHandler::GetDataFile()
{
    try {
        QString s = DataFileFromCommand();
        // A file opened by a double click or from the command line is the
        // one the next plain start should offer, and belongs in the recent
        // files like any other.
        if (!s.isEmpty())
            m_fWriteBack = true;
        if (s.isEmpty())
            s = DataFileFromRegistry();
        if (s.isEmpty()) {
            m_fWriteBack = true;
            s = DataFileFromIni();
        }
        if (s.isEmpty())
            s = DataFileFromProgramFolder();
        if (s.isEmpty()) {
            s = DataFileFromDialog();
            m_fFromDialog = true;
        }
        return s;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("GetDataFile"));
    }
}

QString pDataFileHandler::DataFileFromCommand()
{
    try {
        // The shell has split the command line already; joining and splitting
        // it again would break names that hold quote marks.
        const QStringList vArgs =
            m_vCommandLine ? *m_vCommandLine : QCoreApplication::arguments().mid(1);
        IStringTools& st = fwStringTools();
        const QString sPath = CommandLineDataFile(vArgs);
        if (sPath.isEmpty() || st.FileExists(sPath))
            return sPath;
        if (st.FolderExists(sPath))
            fwMsgBox(0, MbIconExclamation, {}, FolderGivenText(sPath));
        else
            fwMsgBox(145, MbIconExclamation, {sPath});
        return QString();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("DataFileFromCommand"));
    }
}

// The first match wins, whether or not it exists; later arguments are not tried. Started in
// /home/u, "../d/A.QBX" gives "/home/d/A.QBX".
QString pDataFileHandler::CommandLineDataFile(const QStringList& vArgs)
{
    for (const QString& sArg : vArgs) {
        // Only the last three characters count; no dot is needed.
        if (sArg.right(3).compare(qbx::DataFileExt, Qt::CaseInsensitive) != 0)
            continue;
        // Shown, remembered and compared as the full path: a name relative to
        // the folder the program was started in means nothing later.
        return QDir::cleanPath(QDir::current().absoluteFilePath(sArg));
    }
    return QString();
}

QString pDataFileHandler::DataFileFromRegistry()
{
    try {
        cuAppExRegistry& reg = TheAppEx().Registry();
        if (!reg.ValueExists(QString(), ValDataFile, HKEY_CURRENT_USER))
            return QString();
        const QString s =
            reg.GetSetting(QString(), ValDataFile, HKEY_CURRENT_USER, QString()).toString();
        if (s.isEmpty())
            return QString();
        if (fwStringTools().FileExists(s))
            return s;
        if (fwMsgBox(107, MbYesNo | MbIconExclamation | MbDefButton2, {s}) == IdYes)
            reg.SaveSetting(QString(), ValDataFile, HKEY_CURRENT_USER, QString(), RegSz);
        return QString();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("DataFileFromRegistry"));
    }
}

QString pDataFileHandler::DataFileFromIni()
{
    try {
        IFramework& fw = fwFramework();
        IStringTools& st = fw.Library().StringTools();
        const QString sPath = st.EnsureTrailing(ProgramFolder(), QStringLiteral("/")) +
                              qbx::ProgramFileName + QStringLiteral(".ini");
        if (!st.FileExists(sPath))
            return QString();
        std::unique_ptr<IIniFile> pIni = fw.Startup().NewIniFile();
        pIni->SetFileName(sPath);
        pIni->Read(QString());
        const QString sSection = QStringLiteral("Konfig");
        const QString sKey = QStringLiteral("Datafile");
        if (!pIni->SectionExists(sSection) || !pIni->KeyExists(sSection, sKey))
            return QString();
        const QString s = pIni->Value(sSection, sKey);
        if (s.isEmpty() || !st.FileExists(s))
            return QString();
        return s;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("DataFileFromIni"));
    }
}

QString pDataFileHandler::DataFileFromProgramFolder()
{
    // A folder that cannot be listed simply holds no data file for us.
    try {
        const QStringList vFiles = fwFramework().System().FolderListing().ListFiles(
            ProgramFolder(), DataFileFilter(), 0, true);
        return vFiles.isEmpty() ? QString() : vFiles.first();
    } catch (...) {
        return QString();
    }
}

QString pDataFileHandler::DataFileFromDialog()
{
    try {
        qbx::DataFileForm form;
        fwShowForm(form);
        if (form.chkCancel)
            return QString();
        m_fNewDataFile = form.fNewDataFile;
        return form.pubDataFile;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("GetDataFile"));
    }
}
