// The commands of quillbox-cli. Each one works through the same document
// operations as the program, so every rule of the data store holds here too.
#pragma once

#include "cuCliArgs.h"
#include "cuCliModal.h"
#include "cuCliPasswords.h"

#include <QList>
#include <QString>

class cuDataFile;
class cuDataFileSection;
class pDataFileParser;

class cuCliApp
{
public:
    cuCliApp(const cuCliArgs& args, cuCliPasswords& passwords, cuCliModal& modal);

    // Runs the command and returns the exit status; a refusal or failure
    // arrives as a raised error with its German message.
    int Run();

private:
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
};
