#include "pApp.h"

#include "cuAppEx.h"
#include "mCommon.h"
#include "mDataFileMsg.h"
#include "mForms.h"
#include "mFwModal.h"
#include "mGlobal.h"
#include "muFwHlp.h"
#include "pDataFileHandler.h"
#include "pDataFileParser.h"

#include <QVariantMap>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pApp");
const QString ValLastPath = QStringLiteral("LastPath");

std::unique_ptr<pApp> g_pApp;

} // namespace

pApp* App()
{
    return g_pApp.get();
}

pApp& TheApp()
{
    if (!g_pApp)
        throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Anwendung geladen."));
    return *g_pApp;
}

void SetApp(std::unique_ptr<pApp> p)
{
    g_pApp = std::move(p);
}

pApp::pApp()
{
    // Each step on its own: without "LastPath" the dialogs start where the
    // framework chooses, and that is no reason not to start.
    try {
        m_pHandler = std::make_unique<pDataFileHandler>();
    } catch (...) {
    }
    try {
        m_pParser = std::make_unique<pDataFileParser>();
    } catch (...) {
    }
    try {
        if (cuAppEx* pAppEx = AppEx())
            // Never the program's folder: it holds no files of the user.
            FileDialogs().SetInitialFolder(UserFilesFolder(
                pAppEx->Registry()
                    .GetSetting(QString(), ValLastPath, HKEY_CURRENT_USER, QString())
                    .toString()));
    } catch (...) {
    }
}

pApp::~pApp()
{
    // Each step on its own, in this order: the locator writes "DataFile"
    // through the settings store, which the start-up releases only after us.
    try {
        if (cuAppEx* pAppEx = AppEx())
            pAppEx->Registry().SaveSetting(QString(), ValLastPath, HKEY_CURRENT_USER,
                                           FileDialogs().InitialFolder(), RegSz);
    } catch (...) {
    }
    try {
        // Only a file that opened replaces the one remembered: a name that was
        // tried and refused (or cancelled) must not cost the user the file
        // the next start would offer.
        if (m_pHandler && m_pParser)
            m_pHandler->SetDataFilename(m_pParser->DataFile() ? m_pParser->DataFilename()
                                                              : QString());
    } catch (...) {
    }
    try {
        m_pHandler.reset();
    } catch (...) {
    }
    try {
        m_pParser.reset();
    } catch (...) {
    }
}

void pApp::SetCommandLine(const QStringList& vArgs)
{
    m_pHandler->SetCommandLine(vArgs);
}

QString pApp::DataFilename() const
{
    return m_pParser->DataFilename();
}

cuDataFile* pApp::DataFile() const
{
    return m_pParser->DataFile();
}

QString pApp::PW() const
{
    return m_pParser->PW();
}

bool pApp::HasPW() const
{
    return m_pParser->HasPW();
}

void pApp::SetPW(const QString& s)
{
    m_pParser->SetPW(s);
}

bool pApp::Init(bool& fCreateNewDataFile)
{
    try {
        QString sName = m_pHandler->DataFilename();
        for (;;) {
            try {
                if (OpenFound(sName, fCreateNewDataFile))
                    return true;
                // A new data file asked for in the no-data-file dialog whose
                // password was cancelled: back to that dialog, which is where
                // the user ends the program if that is what he wants.
                if (!m_pHandler->IsFromDialog() || !m_pHandler->IsNewDataFile())
                    return false;
            } catch (...) {
                // A file picked in the no-data-file dialog that does not open
                // takes the user back to that dialog, told why; any other
                // file found at start-up ends the start as before.
                if (!m_pHandler->IsFromDialog())
                    throw;
                fwErrShow(ClassName, QStringLiteral("Init"));
            }
            fCreateNewDataFile = false;
            sName = m_pHandler->ChooseAgain();
        }
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Init"));
    }
}

bool pApp::OpenFound(const QString& sName, bool& fCreateNewDataFile)
{
    try {
        if (!sName.isEmpty() && m_pHandler->IsNewDataFile() && IsExistingFile(sName)) {
            // The user asked for a new data file over an existing one: the
            // document writes it there, and the old file stays until then.
            return m_pParser->NewFile(sName);
        }
        for (;;) {
            if (!m_pParser->OpenFile(sName, fCreateNewDataFile))
                return false;
            if (!fCreateNewDataFile)
                return true;
            if (NewFile(ChooseNewFile()))
                return true;
            // The new-file dialog was cancelled: back to the password of the
            // file found at the start.
            fCreateNewDataFile = false;
        }
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("OpenFound"));
    }
}

bool pApp::IsExistingFile(const QString& sPath)
{
    IFramework* pFw = fwApp();
    return pFw && pFw->Library().StringTools().FileExists(sPath);
}

bool pApp::OpenDataFile(const QString& sFilename)
{
    bool fCreateNewDataFile = false;
    return m_pParser->OpenFile(sFilename, fCreateNewDataFile);
}

bool pApp::OpenUncryptedFile(const QString& sFilename)
{
    return m_pParser->OpenUncryptedFile(sFilename);
}

QString pApp::ChooseNewFile()
{
    try {
        qbx::NewDataFileForm form;
        fwShowForm(form);
        return form.sPath;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ChooseNewFile"));
    }
}

bool pApp::NewFile(const QString& sPath)
{
    return !sPath.isEmpty() && m_pParser->NewFile(sPath);
}

pApp::SaveResult pApp::Saving(const std::function<void()>& fnSave)
{
    try {
        fnSave();
        SaveResult result;
        result.sSetAside = m_pParser->SetAsideBySave();
        return result;
    } catch (const FwError& e) {
        if (e.Number() != qbx::ErrDataFileReplaced)
            throw;
        return {eSaved::Replaced, e.Description()};
    }
}

pApp::SaveResult pApp::Save(bool fWithBackup, bool fOverwriteReplaced)
{
    return Saving([&] { m_pParser->Save(fWithBackup, fOverwriteReplaced); });
}

pApp::SaveResult pApp::SaveAs(const QString& sPath, bool fOverwriteReplaced)
{
    return Saving([&] { m_pParser->SaveAs(sPath, fOverwriteReplaced); });
}

void pApp::SaveDataFile(bool fWithBackup, bool fOverwriteReplaced)
{
    m_pParser->SaveFile(fWithBackup, fOverwriteReplaced);
}

void pApp::SaveDataFileAsText(const QString& sFilename)
{
    m_pParser->SaveFileAsText(sFilename);
}

bool pApp::IsPlainText() const
{
    return m_pParser->IsPlainText();
}

QString pApp::WhyNotWritable() const
{
    return m_pParser->WhyNotWritable();
}

bool pApp::IsLocked() const
{
    return m_pParser->IsSealed();
}

bool pApp::WaitsForLock() const
{
    return m_pParser->WaitsForLock();
}

bool pApp::TakeLockIfFree()
{
    return m_pParser->TakeLockIfFree();
}

void pApp::Lock()
{
    m_pParser->SealData();
}

bool pApp::Unlock(const QString& sPW)
{
    return m_pParser->UnsealData(sPW);
}

bool pApp::FileChangedOnDisk() const
{
    return m_pParser->FileChangedOnDisk();
}

bool pApp::FileGoneFromDisk() const
{
    return m_pParser->FileGoneFromDisk();
}

bool pApp::CanMerge() const
{
    return m_pParser->CanMerge();
}

bool pApp::ReloadFromDisk()
{
    return m_pParser->ReloadFromDisk();
}

bool pApp::MergeFromDisk(const QDate& dDay, qbx::MergeReport& report)
{
    return m_pParser->MergeFromDisk(dDay, report);
}

bool pApp::MergeFile(const QString& sOther, const QDate& dDay, qbx::MergeReport& report,
                     const std::function<bool(const qbx::MergeReport&)>& accept)
{
    return m_pParser->MergeFile(sOther, dDay, report, accept);
}

QString pApp::KeepUnasked()
{
    return m_pParser->KeepUnasked(QDateTime::currentDateTime()).sPath;
}

void pApp::WriteRecovery()
{
    m_pParser->WriteRecovery();
}

void pApp::DropRecovery()
{
    m_pParser->DropRecovery();
}

bool pApp::HasRecovery() const
{
    return m_pParser->HasRecovery();
}

bool pApp::RestoreRecovery(const QDate& dDay, qbx::MergeReport& report, QString& sIgnored)
{
    return m_pParser->RestoreRecovery(dDay, report, sIgnored);
}
