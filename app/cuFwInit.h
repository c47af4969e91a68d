// Creates and configures the framework main object.
#pragma once

#include "tmfw/Framework.h"

#include <QString>
#include <QStringList>

class cuFwInit
{
public:
    cuFwInit();

    QString SupportEMail() const { return m_sSupportEMail; }
    void SetSupportEMail(const QString& s) { m_sSupportEMail = s; }

    // Creates the main object (component 64), configures its error settings and
    // locates the help file. Raises on failure (429 when the library is missing).
    bool Init();
    // Creates a framework component by number; 64 is the main object.
    void* CmpInit(int lComponent);

    // Where the framework library is looked for, in order. Tests point it
    // elsewhere.
    static QStringList LibrarySearchPath();
    static void SetLibrarySearchPath(const QStringList& vFolders);
    static QString LibraryFileName();
    static QString DefaultLibraryFolder();

    // The help file setting: "quillbox.html" at first, then the full path of the
    // file found in the program folder, its "help" folder or the installed
    // manual's folder (InstalledHelpFolder), or "".
    static QString HelpFile();
    static void SetHelpFile(const QString& s);
    static void InitHelpFile();
    // The rules of InitHelpFile for a program in sAppDir; sHelpFile keeps the
    // value it has reached when a step fails.
    static void ResolveHelpFile(QString& sHelpFile, const QString& sAppDir);
    // <prefix>/share/quillbox/help for a program in <prefix>/bin.
    static QString InstalledHelpFolder(const QString& sAppDir);

private:
    QString m_sSupportEMail;
};
