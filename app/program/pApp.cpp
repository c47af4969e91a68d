#include "pApp.h"

#include "pDataFileParser.h"

// Skeleton: the locator, Init's loop and "LastPath" follow with the start-up.
class pDataFileHandler
{
};

namespace {
std::unique_ptr<pApp> g_pApp;
}

pApp* App() { return g_pApp.get(); }
void SetApp(std::unique_ptr<pApp> p) { g_pApp = std::move(p); }

pApp::pApp() : m_pParser(std::make_unique<pDataFileParser>()) {}
pApp::~pApp() = default;

QString pApp::DataFilename() const { return m_pParser->DataFilename(); }
void pApp::SetDataFilename(const QString& s) { m_pParser->SetDataFilename(s); }
cuDataFile* pApp::DataFile() const { return m_pParser->DataFile(); }
QString pApp::PW() const { return m_pParser->PW(); }
void pApp::SetPW(const QString& s) { m_pParser->SetPW(s); }

bool pApp::Init(bool& fCreateNewDataFile)
{
    (void)fCreateNewDataFile;
    return false;
}

bool pApp::OpenDataFile(const QString& sFilename)
{
    bool fCreateNewDataFile = false;
    return m_pParser->OpenFile(sFilename, fCreateNewDataFile);
}
bool pApp::OpenUncryptedFile(const QString& sFilename) { return m_pParser->OpenUncryptedFile(sFilename); }
void pApp::SaveDataFile(bool fWithBackup, bool fOverwriteReplaced)
{
    m_pParser->SaveFile(fWithBackup, fOverwriteReplaced);
}
void pApp::SaveDataFileAsText(const QString& sFilename) { m_pParser->SaveFileAsText(sFilename); }
