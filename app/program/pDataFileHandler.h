// Finds the data file at start-up without asking when it can: the command
// line, the name remembered in the settings ("DataFile"), the initialisation
// file quillbox.ini beside the program (section "Konfig", key "Datafile"),
// the first data file in the program folder, and only then the no-data-file
// dialog. At the end of the run it remembers the data file then open.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class pDataFileHandler
{
public:
    pDataFileHandler();
    // Writes "DataFile" and puts the file first in the recent-files list when
    // the name changed since start-up or the settings did not give the file
    // (it came from the command line, the initialisation file, the program
    // folder or the dialog). Only a file that opened is remembered: the
    // owner sets "" when none is open, and "DataFile" then stays as it was.
    // Failures are shown, not raised.
    ~pDataFileHandler();
    pDataFileHandler(const pDataFileHandler&) = delete;
    pDataFileHandler& operator=(const pDataFileHandler&) = delete;

    // Runs the search while the stored name is "" ("" again when the user
    // ended the program in the dialog).
    QString DataFilename();
    void SetDataFilename(const QString& s);

    // The user chose "&Neue Datei anlegen" in the no-data-file dialog: the
    // file found is to be created anew, also when a file of that name exists.
    bool IsNewDataFile() const { return m_fNewDataFile; }
    // The name came from the no-data-file dialog.
    bool IsFromDialog() const { return m_fFromDialog; }
    // Shows the no-data-file dialog again (the file picked there did not
    // open) and returns the new choice, "" when the user ended the program.
    QString ChooseAgain();

    // The data file a command line names: the first argument whose last three
    // characters are "qbx" (any case), as a full path; "" when none does.
    static QString CommandLineDataFile(const QStringList& vArgs);

    // The program's arguments after its own path; QCoreApplication's unless
    // set (tests).
    void SetCommandLine(const QStringList& vArgs) { m_vCommandLine = vArgs; }

private:
    QString GetDataFile();
    static void RemoveExportLeftovers(const QString& sDataFile);
    QString DataFileFromCommand();
    QString DataFileFromRegistry();
    QString DataFileFromIni();
    QString DataFileFromProgramFolder();
    QString DataFileFromDialog();

    QString m_sDataFilename;
    QString m_sStartupName;
    bool m_fWriteBack = false;
    bool m_fNewDataFile = false;
    bool m_fFromDialog = false;
    std::optional<QStringList> m_vCommandLine;
};
