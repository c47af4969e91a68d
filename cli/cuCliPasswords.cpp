/*
 * Hands out the passwords of a run one by one, in the order they are asked for, as move-only
 * cuCliSecret values. With standard input as the source, ReadStdinLines fills a queue that Current
 * and NewPassword empty from the front through NextLine; once it is empty, the line source takes
 * over. Otherwise both ask through Ask, which turns an idle timeout or a lacking terminal into an
 * FwError.
 */
#include "cuCliPasswords.h"

#include "mCliTerminal.h"
#include "muFwHlp.h"

using namespace tmfw;

cuCliPasswords::cuCliPasswords(bool fFromStdin) : m_fFromStdin(fFromStdin) {}

void cuCliPasswords::ReadStdinLines(int nLines)
{
    try {
        if (!m_fFromStdin)
            return;
        for (int i = 0; i < nLines; ++i) {
            cuCliSecret line;
            CliReadStdinLine(line);
            // Queued even when the input has ended: two lines wanted but one given yields that
            // password and then an empty one.
            m_vLines.push_back(std::move(line));
        }
    } catch (...) {
        fwErrRaise(0, QStringLiteral("cuCliPasswords"), QStringLiteral("ReadStdinLines"));
    }
}

namespace {

// Refused as a text on standard input is refused, before anything is opened.
cuCliSecret RequireUtf8(cuCliSecret pw)
{
    if (!pw.IsUtf8())
        throw FwError(ErrInvalidCall, QStringLiteral("Das Kennwort ist kein gültiges UTF-8; es "
                                                     "wurde nichts geändert."));
    return pw;
}

} // namespace

cuCliSecret cuCliPasswords::Current()
{
    try {
        return RequireUtf8(m_fFromStdin ? NextLine() : Ask(QStringLiteral("Kennwort: ")));
    } catch (...) {
        fwErrRaise(0, QStringLiteral("cuCliPasswords"), QStringLiteral("Current"));
    }
}

cuCliSecret cuCliPasswords::NewPassword(bool& fRepeatDiffers)
{
    try {
        fRepeatDiffers = false;
        if (m_fFromStdin)
            return RequireUtf8(NextLine());
        cuCliSecret pw = RequireUtf8(Ask(QStringLiteral("Neues Kennwort: ")));
        if (pw.IsEmpty())
            return pw;
        // Needs no UTF-8 check: pw passed it, so a repeat with invalid bytes simply differs.
        cuCliSecret repeat = Ask(QStringLiteral("Wiederholung: "));
        fRepeatDiffers = !pw.Equals(repeat);
        return pw;
    } catch (...) {
        fwErrRaise(0, QStringLiteral("cuCliPasswords"), QStringLiteral("NewPassword"));
    }
}

cuCliSecret cuCliPasswords::NextLine()
{
    if (m_vLines.empty()) {
        cuCliSecret line;
        // A source at its end may leave part of a line; wiped, it counts as no password.
        if (m_lineSource && !m_lineSource(line))
            line.Wipe();
        return line;
    }
    cuCliSecret line = std::move(m_vLines.front());
    m_vLines.pop_front();
    return line;
}

cuCliSecret cuCliPasswords::Ask(const QString& sPrompt)
{
    cuCliSecret pw;
    bool fIdle = false;
    const bool fTerminal = CliReadHiddenLine(sPrompt, pw, m_lIdleSeconds, &fIdle);
    if (fIdle) {
        // Set before the throw, because a caller may turn the exception into a mere message; the
        // mark stays until TakeIdle collects it.
        m_fIdle = true;
        throw FwError(ErrInvalidCall,
                      (m_lIdleSeconds == 1
                           ? QStringLiteral("Nach 1 Sekunde")
                           : QStringLiteral("Nach %1 Sekunden").arg(m_lIdleSeconds)) +
                          QStringLiteral(" ohne Eingabe wurde die Kennworteingabe abgebrochen; es "
                                         "wurde nichts geändert."));
    }
    if (!fTerminal)
        throw FwError(
            ErrInvalidCall,
            QStringLiteral("Es ist kein Terminal für die Kennworteingabe vorhanden. Geben "
                           "Sie das Kennwort mit --password-stdin in der ersten Zeile der "
                           "Standardeingabe an."));
    return pw;
}
