#include "cuCliSession.h"

#include "cuAppExRegistry.h"
#include "cuCliArgs.h"
#include "cuDataFileSections.h"
#include "cuSecuritySettings.h"
#include "mCliOutput.h"
#include "mCliUsage.h"
#include "mCliWords.h"
#include "mConst.h"
#include "muFwHlp.h"

#include "tmfw/SecretBytes.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("cuCliSession");

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// The ending of a note's text typed into a session: a line of one dot.
const QByteArray TextEnd = ".";

// The program's LockAfterSeconds, as the window reads it (0: never).
int IdleSecondsFromSettings()
{
    try {
        cuAppExRegistry reg;
        reg.SetAppKey(qbx::RegAppKey);
        return cuSecuritySettings::Read(reg).lLockAfterSeconds;
    } catch (...) {
        // Settings that cannot be read leave the window's default.
        return cuSecuritySettings().lLockAfterSeconds;
    }
}

bool InSession(const CliCommandInfo& cmd)
{
    return cmd.sName != QLatin1String("import") && cmd.sName != QLatin1String("open");
}

} // namespace

cuCliSession::cuCliSession(cuCliApp& opener, cuCliPasswords& passwords, cuCliModal& modal)
    : m_opener(opener), m_passwords(passwords), m_modal(modal)
{
}

cuCliSession::~cuCliSession()
{
    m_passwords.SetLineSource({});
}

void cuCliSession::Message(const QString& s) const
{
    CliPrintMessage(s);
}

QString cuCliSession::Prompt() const
{
    return QFileInfo(m_sPath).fileName() + QStringLiteral("> ");
}

int cuCliSession::Run(const QString& sPath)
{
    try {
        m_sPath = sPath;
        // Opened as a command that writes opens it: locked from the read on,
        // and kept locked until the session ends.
        m_opener.Open(m_doc, sPath, true);
        m_shared.pDoc = &m_doc;
        m_shared.readText = [this] { return ReadText(); };
        if (::isatty(STDIN_FILENO) == 1)
            m_pInput = std::make_unique<cuCliLineEditor>();
        else
            m_pInput = std::make_unique<cuCliStreamInput>();
        // A password a command asks for later (passwd, merge, the unlock)
        // is the next line of standard input with --password-stdin.
        m_passwords.SetLineSource([this](cuCliSecret& out) { return m_pInput->ReadSecret(out); });
        m_lIdleSeconds = IdleSecondsFromSettings();
        // A password a command waits for on the terminal (passwd, merge) is
        // no reason to keep the notes open beyond the idle time.
        m_passwords.SetIdleSeconds(m_lIdleSeconds);
        if (m_pInput->IsTerminal())
            Message(QStringLiteral("Sitzung mit '%1', %2 Einträge. Hilfe mit help, Ende mit quit "
                                   "oder Strg+D.")
                        .arg(sPath)
                        .arg(m_doc.DataFile()->Sections().Count()));

        QByteArray line;
        while (!m_fEnded) {
            if (m_fIdle) {
                m_fIdle = false;
                if (!LockAndUnlock())
                    break;
            }
            const cuCliInput::eRead eRead =
                m_pInput->ReadLine(Prompt(), line, m_lIdleSeconds, true);
            if (eRead == cuCliInput::eRead::End)
                break;
            if (eRead == cuCliInput::eRead::Idle) {
                m_fIdle = true;
                continue;
            }
            const eLine e = RunLine(line);
            SecretBytes::WipeBytes(line);
            if (!CliFlushOut()) {
                Message(QStringLiteral("Die Ausgabe konnte nicht vollständig geschrieben werden."));
                return ExitFailed;
            }
            if (e == eLine::Quit)
                break;
        }
        SecretBytes::WipeBytes(line);
        return m_fEnded ? ExitFailed : m_lWorst;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Run"));
    }
}

cuCliSession::eLine cuCliSession::RunLine(const QByteArray& line)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString sLine = decoder.decode(line);
    const WipeOnExit wipe(sLine);
    if (decoder.hasError()) {
        Message(QStringLiteral("Die Zeile ist kein gültiges UTF-8; sie wurde nicht ausgeführt."));
        m_lWorst = qMax(m_lWorst, ExitUsage);
        return eLine::Go;
    }
    QStringList vWords;
    QString sError;
    if (!CliSplitWords(sLine, vWords, sError)) {
        Message(sError);
        m_lWorst = qMax(m_lWorst, ExitUsage);
        return eLine::Go;
    }
    if (vWords.isEmpty())
        return eLine::Go;
    const QString& sCommand = vWords.first();
    if (sCommand == QLatin1String("quit") || sCommand == QLatin1String("exit"))
        return eLine::Quit;
    if (sCommand == QLatin1String("help") || sCommand == QLatin1String("--help") ||
        sCommand == QLatin1String("-h")) {
        const CliCommandInfo* pCmd = vWords.size() > 1 ? CliFindCommand(vWords.at(1)) : nullptr;
        CliWriteOut(
            (pCmd && InSession(*pCmd) ? CliSessionCommandHelp(*pCmd) : CliSessionHelp()).toUtf8());
        return eLine::Go;
    }
    const int lExit = RunCommand(vWords);
    m_lWorst = qMax(m_lWorst, lExit);
    for (QString& s : vWords)
        SecretBytes::WipeString(s);
    return eLine::Go;
}

int cuCliSession::RunCommand(const QStringList& vWords)
{
    const CliCommandInfo* pCmd = CliFindCommand(vWords.first());
    if (!pCmd || !InSession(*pCmd)) {
        Message(
            QStringLiteral("Unbekannter Befehl '%1'. Die Befehle zeigt help.").arg(vWords.first()));
        return ExitUsage;
    }
    // The command line of the single command, with the session's file as its
    // first argument: an absolute path, never taken for an option.
    QStringList vArgs{vWords.first(), m_sPath};
    vArgs << vWords.mid(1);
    cuCliArgs args;
    if (!args.Parse(vArgs)) {
        Message(args.Error() + QStringLiteral("\nAufruf: ") + CliSessionUsageLine(*pCmd));
        return ExitUsage;
    }
    if (args.HelpWanted()) {
        CliWriteOut(CliSessionCommandHelp(*pCmd).toUtf8());
        return 0;
    }
    int lExit = ExitFailed;
    bool fChanged = false;
    try {
        ReloadIfChanged();
        if (m_fEnded)
            return ExitFailed;
        cuCliApp app(args, m_passwords, m_modal, &m_shared);
        try {
            lExit = app.Run();
        } catch (...) {
            fChanged = app.ChangedData();
            throw;
        }
    } catch (...) {
        Message(FwError::Current().Description());
        lExit = ExitFailed;
    }
    if (m_passwords.TakeIdle())
        m_fIdle = true;
    if (pCmd->fWrites)
        m_shared.fSortedValid = false;
    // A change that was not saved is not kept: the data go back to the file.
    if (fChanged)
        Reload();
    if (m_fIdle && !m_fEnded)
        Message(QStringLiteral("Die Sitzung wird gesperrt."));
    return lExit;
}

QByteArray cuCliSession::ReadText()
{
    try {
        if (m_pInput->IsTerminal())
            Message(QStringLiteral("Text eingeben, Ende mit einer Zeile, die nur einen Punkt "
                                   "enthält:"));
        QByteArray text;
        QByteArray line;
        const WipeOnExit wipeLine(line);
        bool fFirst = true;
        for (;;) {
            const cuCliInput::eRead eRead =
                m_pInput->ReadLine(QStringLiteral("> "), line, m_lIdleSeconds, false);
            if (eRead == cuCliInput::eRead::Idle) {
                SecretBytes::WipeBytes(text);
                m_fIdle = true;
                throw FwError(ErrInvalidCall,
                              (m_lIdleSeconds == 1
                                   ? QStringLiteral("Nach 1 Sekunde")
                                   : QStringLiteral("Nach %1 Sekunden").arg(m_lIdleSeconds)) +
                                  QStringLiteral(" ohne Eingabe wurde der Text verworfen; es "
                                                 "wurde nichts geändert."));
            }
            if (eRead == cuCliInput::eRead::End) {
                SecretBytes::WipeBytes(text);
                m_fEnded = true;
                throw FwError(ErrInvalidCall,
                              QStringLiteral("Die Eingabe endete vor der Zeile mit dem Punkt; es "
                                             "wurde nichts geändert."));
            }
            if (line == TextEnd)
                return text;
            // A line of the text that begins with a dot has one more in front.
            const qsizetype iFrom = line.startsWith('.') ? 1 : 0;
            if (!fFirst)
                text += '\n';
            text.append(line.constData() + iFrom, line.size() - iFrom);
            fFirst = false;
        }
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ReadText"));
    }
}

void cuCliSession::ReloadIfChanged()
{
    try {
        if (m_doc.IsSealed() || !m_doc.FileChangedOnDisk())
            return;
        if (!m_doc.ReloadFromDisk()) {
            m_fEnded = true;
            Message(QStringLiteral("Die Datendatei wurde außerhalb dieser Sitzung mit einem "
                                   "anderen Kennwort gespeichert; ohne dieses Kennwort endet die "
                                   "Sitzung."));
            return;
        }
        m_shared.fSortedValid = false;
        Message(QStringLiteral("Die Datendatei wurde außerhalb dieser Sitzung geändert und neu "
                               "eingelesen."));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ReloadIfChanged"));
    }
}

void cuCliSession::Reload()
{
    m_shared.fSortedValid = false;
    try {
        if (!m_doc.ReloadFromDisk())
            m_fEnded = true;
    } catch (...) {
        m_fEnded = true;
        Message(FwError::Current().Description());
    }
    if (m_fEnded)
        Message(QStringLiteral("Die Datendatei konnte nicht neu eingelesen werden; die Sitzung "
                               "endet."));
}

bool cuCliSession::LockAndUnlock()
{
    try {
        // Data without a password (a plain-text data file) cannot be sealed;
        // the file on disk holds them in the clear anyway.
        if (!m_doc.HasPW())
            return true;
        m_doc.SealData();
        m_shared.fSortedValid = false;
        m_shared.vSorted.clear();
        // The commands typed so far name entries and the words searched for.
        m_pInput->Forget();
        Message(m_lIdleSeconds == 1
                    ? QStringLiteral("Die Sitzung wurde nach 1 Sekunde ohne Eingabe gesperrt.")
                    : QStringLiteral("Die Sitzung wurde nach %1 Sekunden ohne Eingabe gesperrt.")
                          .arg(m_lIdleSeconds));
        // The notes are sealed now: the password that opens them again may
        // take as long as it takes.
        m_passwords.SetIdleSeconds(0);
        struct Restore
        {
            cuCliPasswords& passwords;
            int lSeconds;
            ~Restore() { passwords.SetIdleSeconds(lSeconds); }
        } restore{m_passwords, m_lIdleSeconds};
        for (;;) {
            const cuCliSecret pw = m_passwords.Current();
            if (pw.IsEmpty()) {
                Message(QStringLiteral("Es wurde kein Kennwort eingegeben; die Sitzung endet."));
                m_fEnded = true;
                return false;
            }
            QString sPW = pw.Text();
            const WipeOnExit wipe(sPW);
            if (m_doc.UnsealData(sPW))
                return true;
            Message(fwGetMsg(112));
            // A script gets no second try: its next line is a command.
            if (!m_pInput->IsTerminal()) {
                m_fEnded = true;
                return false;
            }
        }
    } catch (...) {
        Message(FwError::Current().Description());
        m_fEnded = true;
        return false;
    }
}
