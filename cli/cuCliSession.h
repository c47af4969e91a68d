// "quillbox-cli open DATEI": one data file opened once, then the commands of
// the command line read one a line (without the file), each run on the open
// data. The session holds the file's lock from the open to its end, saves
// every change as the single commands do (all or nothing, ".bak" first),
// reads the file again when it was changed on disk, and locks itself after
// the program's LockAfterSeconds without input: the notes are then kept only
// sealed, and the password is asked for again.
#pragma once

#include "cuCliApp.h"
#include "cuCliInput.h"
#include "pDataFileParser.h"

#include <QString>

#include <memory>

class cuCliSession
{
public:
    cuCliSession(cuCliApp& opener, cuCliPasswords& passwords, cuCliModal& modal);
    ~cuCliSession();
    cuCliSession(const cuCliSession&) = delete;
    cuCliSession& operator=(const cuCliSession&) = delete;

    // The exit status: the highest of the commands run (0 when all
    // succeeded), 1 when the session had to end early.
    int Run(const QString& sPath);

private:
    enum class eLine
    {
        Go,
        Quit,
    };
    eLine RunLine(const QByteArray& line);
    int RunCommand(const QStringList& vWords);
    QByteArray ReadText();
    // Seals the notes and asks for the password until it opens them; false
    // when it was not given (the session ends).
    bool LockAndUnlock();
    void ReloadIfChanged();
    void Reload();
    void Message(const QString& s) const;
    QString Prompt() const;

    cuCliApp& m_opener;
    cuCliPasswords& m_passwords;
    cuCliModal& m_modal;
    std::unique_ptr<cuCliInput> m_pInput;
    pDataFileParser m_doc;
    cuCliApp::Session m_shared;
    QString m_sPath;
    int m_lIdleSeconds = 0;
    int m_lWorst = 0;
    bool m_fIdle = false;  // the idle time passed while a command read its text
    bool m_fEnded = false; // the session cannot go on (its message is out)
};
