// The commands of quillbox-cli. Each one works through the same document
// operations as the program, so every rule of the data store holds here too.
#pragma once

#include "cuCliArgs.h"
#include "cuCliModal.h"
#include "cuCliPasswords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class cuDataFile;
class cuDataFileSection;
class pDataFileParser;

class cuCliApp
{
public:
    // What a session (quillbox-cli open) lends each command it runs: the data
    // file it holds open, the text of add and edit, and the entries in the
    // order of ls and search, kept until something changes them.
    struct Session
    {
        pDataFileParser* pDoc = nullptr;
        std::function<QByteArray()> readText;
        QList<cuDataFileSection*> vSorted;
        bool fSortedValid = false;
    };

    // pSession: the command runs on the session's data, else on the file it names.
    cuCliApp(const cuCliArgs& args, cuCliPasswords& passwords, cuCliModal& modal,
             Session* pSession = nullptr);
    ~cuCliApp();

    // Runs the command and returns the exit status; a refusal or failure
    // arrives as a raised error with its German message.
    int Run();
    // The command changed the open data in memory (a failed save leaves them
    // so; a session then reads the file again).
    bool ChangedData() const { return m_fChanged; }

private:
    friend class cuCliSession;

    void WriteNotes(const QByteArray& text) const;
    int List();
    int Show();
    int Search();
    int Export();
    int Import();
    int Add();
    int Edit();
    int Move();
    int Remove();
    int Passwd();
    int Info();
    int Merge();

    QString DataPath(int iArg) const;
    void RequireDataFile(const QString& sPath);
    void Open(pDataFileParser& doc, const QString& sPath, bool fForWriting);
    // The session's data, or the file named by the argument opened now.
    pDataFileParser& OpenData(bool fForWriting);
    void Save(pDataFileParser& doc);
    QString ReadEntryText();
    // Argument i as a subject; refused when its bytes were not UTF-8.
    QString SubjectArg(int i) const;
    // Argument i as a new subject line (add, the new name of mv): by the
    // window's rule, blanks at either end are removed (and said so).
    QString NewSubjectArg(int i);
    void CheckReservedChars(const QString& sText);
    void AskNewPassword(const QString& sOldPassword, QString& sNew);
    QList<cuDataFileSection*> SortedEntries(cuDataFile& file);

    const cuCliArgs& m_args;
    cuCliPasswords& m_passwords;
    cuCliModal& m_modal;
    Session* m_pSession = nullptr;
    std::unique_ptr<pDataFileParser> m_pOwnDoc;
    bool m_fChanged = false;
};
