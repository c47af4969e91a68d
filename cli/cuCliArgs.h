// The command line of quillbox-cli: "BEFEHL [OPTIONEN] ARGUMENTE", options
// anywhere after the command, "--" ending the options.
#pragma once

#include "mCliUsage.h"

#include <QString>
#include <QStringList>

class cuCliArgs
{
public:
    // Parses the arguments without the program name. False on wrong usage; the
    // German reason is then in Error().
    bool Parse(const QStringList& vArgs);

    QString Error() const { return m_sError; }
    // The command, or nullptr when help or version was asked without one.
    const CliCommandInfo* Command() const { return m_pCommand; }
    bool HelpWanted() const { return m_fHelp; }
    bool VersionWanted() const { return m_fVersion; }

    const QStringList& Positional() const { return m_vPositional; }
    QString Arg(int i) const { return m_vPositional.value(i); }
    bool PasswordStdin() const { return m_fPasswordStdin; }
    bool Force() const { return m_fForce; }
    bool HasOutput() const { return m_fOutput; }
    QString Output() const { return m_sOutput; }

private:
    bool Fail(const QString& sError);
    bool Allows(const QString& sOption) const;

    QString m_sError;
    const CliCommandInfo* m_pCommand = nullptr;
    bool m_fHelp = false;
    bool m_fVersion = false;
    QStringList m_vPositional;
    bool m_fPasswordStdin = false;
    bool m_fForce = false;
    bool m_fOutput = false;
    QString m_sOutput;
};
