// The commands of quillbox-cli and their German help texts.
#pragma once

#include <QString>
#include <QStringList>

struct CliCommandInfo
{
    QString sName;
    QStringList vArgs;      // names of the arguments in order ("DATEI", "BETREFF", ...)
    QStringList vOptions;   // options of this command besides --password-stdin and --help
    bool fWrites = false;   // changes or creates a data file
    int lPasswordLines = 1; // lines taken off standard input with --password-stdin
    QString sSummary;       // one line for the overview
    QString sDetail;        // the command's own help
};

const QList<CliCommandInfo>& CliCommands();
// nullptr for a name that is no command.
const CliCommandInfo* CliFindCommand(const QString& sName);

// "quillbox-cli mv DATEI ALT NEU"
QString CliUsageLine(const CliCommandInfo& cmd);
QString CliMainHelp();
QString CliCommandHelp(const CliCommandInfo& cmd);
QString CliVersionText();

// The same in a session (quillbox-cli open): the commands without DATEI.
QString CliSessionUsageLine(const CliCommandInfo& cmd);
QString CliSessionHelp();
QString CliSessionCommandHelp(const CliCommandInfo& cmd);
