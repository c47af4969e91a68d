/*
 * Turns the argument list into a command, its options and its positional arguments, and refuses
 * wrong usage with a German message. The first argument settles help, version or the command; the
 * loop sorts the rest, and the checks behind it compare the positionals with what the command
 * expects. Parse resets no field, so each command line needs a fresh object.
 */
#include "cuCliArgs.h"

bool cuCliArgs::Parse(const QStringList& vArgs, const QList<bool>& vUtf8)
{
    if (vArgs.isEmpty())
        return Fail(QStringLiteral("Es wurde kein Befehl angegeben."));
    const QString sFirst = vArgs.first();
    if (sFirst == QLatin1String("--help") || sFirst == QLatin1String("-h") ||
        sFirst == QLatin1String("help")) {
        m_fHelp = true;
        // An unknown name after help leaves m_pCommand null and is still no error, so callers must
        // expect a null Command().
        if (vArgs.size() > 1 && sFirst == QLatin1String("help"))
            m_pCommand = CliFindCommand(vArgs.at(1));
        return true;
    }
    if (sFirst == QLatin1String("--version")) {
        m_fVersion = true;
        return true;
    }
    m_pCommand = CliFindCommand(sFirst);
    if (!m_pCommand)
        return Fail(sFirst.startsWith(QLatin1Char('-'))
                        ? QStringLiteral("Vor der Option '%1' fehlt der Befehl.").arg(sFirst)
                        : QStringLiteral("Unbekannter Befehl '%1'.").arg(sFirst));

    bool fOptionsEnded = false;
    for (int i = 1; i < vArgs.size(); ++i) {
        const QString& s = vArgs.at(i);
        // A lone "-" counts as an argument, and after "--" so does a text like "-x". The UTF-8
        // flag is looked up by the place in vArgs but stored in step with m_vPositional, so one
        // index fits both lists.
        if (fOptionsEnded || !s.startsWith(QLatin1Char('-')) || s == QLatin1String("-")) {
            m_vPositional << s;
            m_vPositionalUtf8 << vUtf8.value(i, true);
        } else if (s == QLatin1String("--")) {
            fOptionsEnded = true;
        } else if (s == QLatin1String("--help") || s == QLatin1String("-h")) {
            m_fHelp = true;
        } else if (s == QLatin1String("--password-stdin")) {
            m_fPasswordStdin = true;
        } else if (s == QLatin1String("--force")) {
            if (!Allows(QStringLiteral("--force")))
                return Fail(QStringLiteral("Die Option '--force' gilt nur für den Befehl import."));
            m_fForce = true;
        } else if (s == QLatin1String("-o") || s == QLatin1String("--output") ||
                   s.startsWith(QLatin1String("--output="))) {
            if (!Allows(QStringLiteral("-o")))
                return Fail(
                    QStringLiteral("Die Option '%1' gilt nur für den Befehl export.").arg(s));
            if (m_fOutput)
                return Fail(QStringLiteral("Die Ausgabedatei wurde mehrfach angegeben."));
            if (s.startsWith(QLatin1String("--output="))) {
                m_sOutput = s.mid(int(qstrlen("--output=")));
            } else {
                if (i + 1 >= vArgs.size())
                    return Fail(
                        QStringLiteral("Nach '%1' fehlt der Name der Ausgabedatei.").arg(s));
                // The next argument is taken whatever it looks like: "-o --force" names a file
                // "--force". Advancing i keeps the loop from reading it again.
                m_sOutput = vArgs.at(++i);
            }
            if (m_sOutput.isEmpty())
                return Fail(QStringLiteral("Der Name der Ausgabedatei ist leer."));
            m_fOutput = true;
        } else {
            return Fail(QStringLiteral("Unbekannte Option '%1'.").arg(s));
        }
    }
    // Help wins over missing or surplus arguments, but an unknown option has already failed in the
    // loop.
    if (m_fHelp)
        return true;
    // The number given is also the index of the first one missing: with one of two given,
    // vArgs.at(1) is named.
    if (m_vPositional.size() < m_pCommand->vArgs.size())
        return Fail(QStringLiteral("Es fehlt das Argument %1.")
                        .arg(m_pCommand->vArgs.at(m_vPositional.size())));
    if (m_vPositional.size() > m_pCommand->vArgs.size())
        return Fail(QStringLiteral("Zu viele Argumente: '%1'.")
                        .arg(m_vPositional.at(m_pCommand->vArgs.size())));
    // Both lists are equally long by now, so i is valid in each.
    for (int i = 0; i < m_vPositional.size(); ++i)
        if (m_vPositional.at(i).isEmpty() &&
            m_pCommand->vArgs.at(i).contains(QLatin1String("DATEI")))
            return Fail(QStringLiteral("Der Dateiname %1 ist leer.").arg(m_pCommand->vArgs.at(i)));
    return true;
}

bool cuCliArgs::Fail(const QString& sError)
{
    m_sError = sError;
    return false;
}

bool cuCliArgs::Allows(const QString& sOption) const
{
    return m_pCommand && m_pCommand->vOptions.contains(sOption);
}
