// The program's own command-line options (--help, --version, --lock), read
// before the toolkit starts: printing the help or the version and refusing a
// wrong call must work without a display, and --lock only talks to the
// running instance.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLineRequest
{
    enum eAction
    {
        OpenWindow,  // no option of the program's own: the window opens
        ShowHelp,    // --help
        ShowVersion, // --version
        LockRunning, // --lock
        Refuse,      // an unknown option
    };
    eAction action = OpenWindow;
    QString sOption; // the refused option
};

// Reads the arguments (without the program's name). The first of the
// program's options decides; an argument that names a data file (its last
// three characters are "qbx") is never an option, nor is anything after "--".
// The Qt toolkit's own options, also written with two dashes, are left to the
// toolkit.
CommandLineRequest ReadCommandLine(const QStringList& vArgs);

QString ProgramHelpText();
QString ProgramVersionText();

// Carries out a request other than OpenWindow: prints the help, the version
// or the refusal, or asks the running instance to lock. Returns the exit
// status. --lock needs a QCoreApplication; nothing here needs a display.
int RunCommandLineRequest(const CommandLineRequest& request);

// Exit statuses besides 0: nothing was done (--lock reached no instance that
// locks, the output could not be written), and a wrong call.
constexpr int ExitFailedCall = 1;
constexpr int ExitWrongCall = 2;
