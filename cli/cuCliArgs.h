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
    // German reason is then in Error(). vUtf8 tells, argument by argument,
    // whether its bytes were valid UTF-8 (all were, when it is shorter).
    bool Parse(const QStringList& vArgs, const QList<bool>& vUtf8 = {});

    QString Error() const { return m_sError; }
    // The command, or nullptr when help or version was asked without one.
    const CliCommandInfo* Command() const { return m_pCommand; }
    bool HelpWanted() const { return m_fHelp; }
    bool VersionWanted() const { return m_fVersion; }

    const QStringList& Positional() const { return m_vPositional; }
    QString Arg(int i) const { return m_vPositional.value(i); }
    // False when the bytes of argument i were not valid UTF-8: its text holds
    // U+FFFD where they stood, and would be taken for another one.
    bool ArgIsUtf8(int i) const { return m_vPositionalUtf8.value(i, true); }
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
    QList<bool> m_vPositionalUtf8;
    bool m_fPasswordStdin = false;
    bool m_fForce = false;
    bool m_fOutput = false;
    QString m_sOutput;
};
