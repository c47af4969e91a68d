// The one application object of a running program. The windows reach the open
// data file, its name and its password only through it; it forwards to the
// document and adds the start-up loop and the file dialogs' start folder.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class cuDataFile;
class pDataFileHandler;
class pDataFileParser;

class pApp
{
public:
    pApp();
    ~pApp();
    pApp(const pApp&) = delete;
    pApp& operator=(const pApp&) = delete;

    QString DataFilename() const;
    void SetDataFilename(const QString& s);
    // nullptr until a data file has been opened or created.
    cuDataFile* DataFile() const;
    // A copy the caller wipes (tmfw::SecretBytes::WipeString); HasPW needs none.
    QString PW() const;
    bool HasPW() const;
    void SetPW(const QString& s);

    // Finds the data file, asks for its password and opens it; true when a
    // data file is open and the main window may be shown.
    bool Init(bool& fCreateNewDataFile);

    bool OpenDataFile(const QString& sFilename);
    bool OpenUncryptedFile(const QString& sFilename);
    // Raises qbx::ErrDataFileReplaced (mDataFileMsg.h) when the file on disk
    // was replaced by someone else; saving again with fOverwriteReplaced
    // overwrites it.
    void SaveDataFile(bool fWithBackup, bool fOverwriteReplaced = false);
    void SaveDataFileAsText(const QString& sFilename);

    // The document itself, for what the forwarding members do not cover.
    pDataFileParser& Document() const { return *m_pParser; }

    // The arguments the locator looks at instead of the program's own (tests).
    void SetCommandLine(const QStringList& vArgs);

private:
    // Opens the file the locator found (or creates it when the user asked for
    // a new one); false when the user cancelled.
    bool OpenFound(const QString& sName, bool& fCreateNewDataFile);
    static bool IsExistingFile(const QString& sPath);

    std::unique_ptr<pDataFileHandler> m_pHandler;
    std::unique_ptr<pDataFileParser> m_pParser;
};

// The program-wide application object: set by the start-up, cleared by EndApp.
// Releasing it writes "LastPath", "DataFile" and the recent-files list, so it
// must go while the settings store is still there.
pApp* App();
void SetApp(std::unique_ptr<pApp> p);
