// Where the user picks a data file: the data file filter, the open dialog and
// the new-file dialog on top of the framework's file dialogs, the program
// folder and the one test of whether two paths name the same data file.
#pragma once

#include <QString>

class QWidget;

// "Quillbox! Datendateien (*.qbx)|*.qbx" (message 139, filled).
QString DataFileFilter();
// An existing data file chosen in the open dialog, or "" when cancelled.
QString OpenDataFileDialog(QWidget* pOwner);
// A path for a new data file, proposed as default.qbx, or "" when cancelled.
// The dialog asks before an existing file is chosen. When the dialogs' start
// folder holds no files of the user (UserFilesFolder), it starts in the one
// UserFilesFolder gives; that change stays.
QString NewDataFileDialog(QWidget* pOwner);

// The folder a file dialog starts in instead of sFolder when sFolder holds no
// files of the user: "", the program folder (/usr/bin once installed) or the
// root "/". Then the folder of the open data file, else the documents folder
// (its "Quillbox!" subfolder when there is one), else sFolder as it was.
QString UserFilesFolder(const QString& sFolder);

// The folder of the program file, with no trailing "/". Tests point it at a
// folder of their own.
QString ProgramFolder();
void SetProgramFolder(const QString& sFolder);

// The message for a data file named on the command line that is a folder.
QString FolderGivenText(const QString& sPath);

// True when both paths name the same file: on Linux two names that differ
// only in letter case are two files, two names for one file (a link, "..")
// are one.
bool IsSameFile(const QString& sPath1, const QString& sPath2);
