/*
 * Sorts the arguments into a single request and carries it out with text on a standard stream and
 * an exit status. Reading only fills the request and prints nothing, so the caller can still
 * decide to open the window. The option lists are built during static initialisation, so reading
 * must not be called from another file's static initialiser.
 */
#include "mCommandLine.h"

#include "cuSingleInstance.h"
#include "mConst.h"

#include <cstdio>

#ifndef QBX_VERSION
// Fallback for a build that defines no version. Any definition must be a string literal, because
// it is joined to the program's name at compile time.
#define QBX_VERSION "0"
#endif

namespace {

// The Qt toolkit takes its options with one dash and with two; these are
// the ones it knows (QGuiApplication, QApplication, the X11 display), the
// first group followed by a value unless it is given with "=".
const QStringList QtOptionsWithValue = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("session"),
    QStringLiteral("display"),
    QStringLiteral("geometry"),
    QStringLiteral("title"),
    QStringLiteral("icon"),
    QStringLiteral("name"),
    QStringLiteral("qmljsdebugger"),
};
// These take no value, so the next argument is still read by itself: "--sync --help" shows the
// help.
const QStringList QtFlags = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability"),
};

bool NamesDataFile(const QString& sArg)
{
    // The same rule as the data file locator's: only the last three
    // characters count.
    return sArg.right(3).compare(qbx::DataFileExt, Qt::CaseInsensitive) == 0;
}

void Write(FILE* pStream, const QString& sText)
{
    // Length and pointer both come from the encoded bytes; an umlaut takes two bytes in UTF-8, so
    // the character count would cut the text short.
    const QByteArray bytes = sText.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), pStream);
    // Forces buffered output out now, so that a failed write is already visible to the ferror
    // checks below.
    std::fflush(pStream);
}

// Messages go to the error output, named after the program as quillbox-cli's are.
void WriteMessage(const QString& sText)
{
    Write(stderr, QStringLiteral("quillbox: ") + sText + QLatin1Char('\n'));
}

} // namespace

CommandLineRequest ReadCommandLine(const QStringList& vArgs)
{
    CommandLineRequest request;
    for (qsizetype i = 0; i < vArgs.size(); ++i) {
        const QString& sArg = vArgs.at(i);
        // With "-- --help" the loop ends here and the window opens.
        if (sArg == QLatin1String("--"))
            break;
        // One-dash words are passed over here, and so is a file named "--old.qbx".
        if (!sArg.startsWith(QLatin1String("--")) || NamesDataFile(sArg))
            continue;
        if (sArg == QLatin1String("--help")) {
            request.action = CommandLineRequest::ShowHelp;
            return request;
        }
        if (sArg == QLatin1String("--version")) {
            request.action = CommandLineRequest::ShowVersion;
            return request;
        }
        if (sArg == QLatin1String("--lock")) {
            request.action = CommandLineRequest::LockRunning;
            return request;
        }
        // "--style=fusion" gives "style"; without "=" the whole rest is the name.
        const QString sName = sArg.mid(2).section(QLatin1Char('='), 0, 0);
        if (QtFlags.contains(sName))
            continue;
        // "--style fusion" skips two arguments, "--style=fusion" one. If the value is missing at
        // the end, the index merely passes the size and the loop stops.
        if (QtOptionsWithValue.contains(sName)) {
            // Its value is the toolkit's too, whatever it looks like.
            if (!sArg.contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        // The program's own options match only as whole words, so "--help=x" ends up here too.
        request.action = CommandLineRequest::Refuse;
        request.sOption = sArg;
        return request;
    }
    return request;
}

// Options are spelled out here by hand; a change in ReadCommandLine or in the exit statuses has to
// be repeated in this text.
QString ProgramHelpText()
{
    return QStringLiteral(
        "Aufruf: quillbox [OPTION] [DATEI.qbx]\n"
        "\n"
        "Öffnet Quillbox! mit der Datendatei DATEI.qbx, dem ersten Argument, dessen\n"
        "letzte drei Zeichen „qbx“ lauten; ohne sie mit der zuletzt geöffneten\n"
        "Datendatei. Läuft Quillbox! schon, kommt das laufende Programm nach vorn und\n"
        "bietet an, DATEI.qbx zu öffnen.\n"
        "\n"
        "Optionen:\n"
        "  --lock     das laufende Quillbox! sperren und enden (für Bildschirmsperren\n"
        "             und Tastenkürzel); es öffnet kein Fenster\n"
        "  --help     diese Hilfe ausgeben\n"
        "  --version  die Version ausgeben\n"
        "  --         alle folgenden Wörter sind Argumente, keine Optionen\n"
        "\n"
        "Die Optionen des Qt-Toolkits (zum Beispiel -platform) gelten wie bei jedem\n"
        "Qt-Programm. Vom Terminal aus liest und ändert quillbox-cli eine Datendatei.\n"
        "\n"
        "Exit-Status: 0 Erfolg, 1 --lock hat nichts gesperrt, 2 falscher Aufruf.\n");
}

QString ProgramVersionText()
{
    return QStringLiteral("quillbox " QBX_VERSION);
}

int RunCommandLineRequest(const CommandLineRequest& request)
{
    switch (request.action) {
    case CommandLineRequest::OpenWindow:
        break;
    case CommandLineRequest::ShowHelp:
        Write(stdout, ProgramHelpText());
        // A full disk behind a redirected output gives 1 instead of 0.
        return std::ferror(stdout) ? ExitFailedCall : 0;
    case CommandLineRequest::ShowVersion:
        Write(stdout, ProgramVersionText() + QLatin1Char('\n'));
        return std::ferror(stdout) ? ExitFailedCall : 0;
    case CommandLineRequest::Refuse:
        WriteMessage(QStringLiteral("Unbekannte Option '%1'.\nHilfe:  quillbox --help")
                         .arg(request.sOption));
        return ExitWrongCall;
    case CommandLineRequest::LockRunning:
        switch (cuSingleInstance::AskRunningInstanceToLock()) {
        case cuSingleInstance::LockTaken:
            return 0;
        case cuSingleInstance::LockRefused:
            WriteMessage(QStringLiteral("Das laufende Quillbox! hat das Sperren nicht bestätigt."));
            return ExitFailedCall;
        case cuSingleInstance::NotRunning:
            WriteMessage(QStringLiteral("Quillbox! läuft nicht; es wurde nichts gesperrt."));
            return ExitFailedCall;
        }
        break;
    }
    // Reached for OpenWindow, which the caller has to handle itself, and for a lock answer outside
    // the three cases.
    return ExitWrongCall;
}
