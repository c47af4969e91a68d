/*
 * Keeps one table of the commands and builds from it the command lookup, the usage lines and the
 * German help texts. CliCommands makes the table on first use; the lookup and the two overviews
 * walk it, while the other builders get one row from their caller. The same rows serve two kinds
 * of text: one for the command line, with DATEI spelled out, and one for a session, where the
 * first argument is left out. Command-line help ends in the shared blocks OptionsHelp and
 * CommonNotes; the session overview has a closing text of its own.
 */
#include "mCliUsage.h"

#ifndef QBX_VERSION
// Fallback for a build that defines no version. The macro has to be a string literal, because
// CliVersionText joins it to its neighbour at compile time.
#define QBX_VERSION "0"
#endif

namespace {

// Each row fills CliCommandInfo by position, so a field added or moved in the struct must be
// followed in the rows. The order of the rows is the order of both overviews. The first argument
// is the data file in each row but import, where it is TEXTDATEI; CliSessionUsageLine drops the
// first argument without looking at it, so a new session command must name DATEI first.
QList<CliCommandInfo> BuildCommands()
{
    // Shared by add and edit, which append it behind a line feed, so that Wrapped sets it as a
    // paragraph of its own.
    const QString sStdinText = QStringLiteral(
        "Der Text wird von der Standardeingabe gelesen (UTF-8), genau bis zum letzten "
        "Byte; ein abschließender Zeilenumbruch gehört zum Text. Zeilenenden LF und "
        "CRLF werden übernommen. Eckige Klammern sind nicht erlaubt.\n"
        "Mit --password-stdin steht das Kennwort in der ersten Zeile, der Text folgt "
        "ab der zweiten.");
    // Options are listed in one spelling only: export has "-o" and not "--output", and the usage
    // builders look for exactly that string. The password count is 2 for passwd (old and new) and
    // for merge, whose second line is needed only when ANDERE has a different password.
    return {
        {QStringLiteral("ls"),
         {QStringLiteral("DATEI")},
         {},
         false,
         1,
         QStringLiteral("Betreffzeilen auflisten, sortiert wie im Hauptfenster"),
         QStringLiteral("Gibt die Betreffzeilen aller Einträge aus, eine je Zeile, alphabetisch "
                        "ohne Rücksicht auf Groß- und Kleinschreibung.")},
        {QStringLiteral("show"),
         {QStringLiteral("DATEI"), QStringLiteral("BETREFF")},
         {},
         false,
         1,
         QStringLiteral("Text eines Eintrags ausgeben"),
         QStringLiteral("Gibt den Text des Eintrags BETREFF unverändert aus, mit LF als "
                        "Zeilenende und ohne Zusatz. Groß- und Kleinschreibung des Betreffs "
                        "spielen keine Rolle.")},
        {QStringLiteral("search"),
         {QStringLiteral("DATEI"), QStringLiteral("TEXT")},
         {},
         false,
         1,
         QStringLiteral("Einträge suchen, deren Betreff oder Text TEXT enthält"),
         QStringLiteral("Sucht TEXT ohne Rücksicht auf Groß- und Kleinschreibung in Betreff und "
                        "Text aller Einträge. Ausgegeben wird je Treffer der Betreff, darunter "
                        "für jede Textzeile mit TEXT eingerückt die Zeilennummer und die Zeile.\n"
                        "Exit-Status 1, wenn nichts gefunden wurde.")},
        {QStringLiteral("export"),
         {QStringLiteral("DATEI")},
         {QStringLiteral("-o")},
         false,
         1,
         QStringLiteral("Klartextform ausgeben (ohne -o auf die Standardausgabe)"),
         QStringLiteral("Schreibt alle Einträge unverschlüsselt in der Form, in der das Programm "
                        "sie im Klartext speichert. Mit -o AUSGABE (oder --output AUSGABE) in "
                        "diese Datei, sonst auf die Standardausgabe.\n"
                        "Achtung: Die Ausgabe enthält alle Notizen im Klartext.")},
        {QStringLiteral("import"),
         {QStringLiteral("TEXTDATEI"), QStringLiteral("DATEI")},
         {QStringLiteral("--force")},
         true,
         1,
         QStringLiteral("neue verschlüsselte Datendatei aus einer Klartextdatei erstellen"),
         QStringLiteral("Liest die Klartextdatei TEXTDATEI und legt daraus die verschlüsselte "
                        "Datendatei DATEI an. Das neue Kennwort wird zweimal abgefragt (mit "
                        "--password-stdin: die erste Zeile). Eine vorhandene DATEI wird nur mit "
                        "--force ersetzt; ihre bisherige Fassung bleibt dann als .bak erhalten.")},
        {QStringLiteral("add"),
         {QStringLiteral("DATEI"), QStringLiteral("BETREFF")},
         {},
         true,
         1,
         QStringLiteral("neuen Eintrag anlegen, Text von der Standardeingabe"),
         QStringLiteral("Legt den Eintrag BETREFF an. Der Betreff muss eindeutig sein (ohne "
                        "Rücksicht auf Groß- und Kleinschreibung).\n") +
             sStdinText},
        {QStringLiteral("edit"),
         {QStringLiteral("DATEI"), QStringLiteral("BETREFF")},
         {},
         true,
         1,
         QStringLiteral("Text eines Eintrags durch die Standardeingabe ersetzen"),
         QStringLiteral("Ersetzt den Text des Eintrags BETREFF.\n") + sStdinText},
        {QStringLiteral("mv"),
         {QStringLiteral("DATEI"), QStringLiteral("ALT"), QStringLiteral("NEU")},
         {},
         true,
         1,
         QStringLiteral("Betreffzeile ändern"),
         QStringLiteral("Ändert die Betreffzeile ALT in NEU. Ändert sich nur die Groß- und "
                        "Kleinschreibung, behält der Eintrag seinen Platz in der Datei; sonst "
                        "rückt er ans Ende. NEU darf noch nicht vorhanden sein.")},
        {QStringLiteral("rm"),
         {QStringLiteral("DATEI"), QStringLiteral("BETREFF")},
         {},
         true,
         1,
         QStringLiteral("Eintrag löschen"),
         QStringLiteral("Löscht den Eintrag BETREFF ohne Rückfrage. Der letzte Eintrag einer "
                        "Datendatei kann nicht gelöscht werden.")},
        {QStringLiteral("passwd"),
         {QStringLiteral("DATEI")},
         {},
         true,
         2,
         QStringLiteral("Kennwort ändern"),
         QStringLiteral("Fragt das bisherige Kennwort und zweimal das neue ab (mit "
                        "--password-stdin: erste Zeile das bisherige, zweite Zeile das neue). "
                        "Das neue Kennwort darf dem bisherigen auch in anderer Groß- und "
                        "Kleinschreibung nicht gleichen.")},
        {QStringLiteral("open"),
         {QStringLiteral("DATEI")},
         {},
         true,
         1,
         QStringLiteral("Sitzung: Datei einmal öffnen, dann Befehle zeilenweise ausführen"),
         QStringLiteral("Öffnet DATEI einmal (das Kennwort wird nur hier abgefragt) und liest "
                        "dann Befehle, einen je Zeile, mit denselben Namen und Argumenten wie "
                        "auf der Befehlszeile, nur ohne DATEI: ls, show, search, add, edit, rm, "
                        "mv, export, passwd, merge, info, help, quit. Vom Terminal mit "
                        "Zeilenbearbeitung und einem Verlauf, der nur im Speicher bleibt; sonst "
                        "von der Standardeingabe (mit --password-stdin nach der Kennwortzeile).\n"
                        "Die Sitzung hält die Sperre der Datei bis zu ihrem Ende, speichert jede "
                        "Änderung wie der einzelne Befehl (mit .bak), liest die Datei neu ein, "
                        "wenn sie außerhalb geändert wurde, und sperrt sich nach "
                        "LockAfterSeconds ohne Eingabe (Einstellung des Programms); dann wird "
                        "das Kennwort erneut abgefragt.\n"
                        "Exit-Status: der höchste der ausgeführten Befehle.")},
        {QStringLiteral("info"),
         {QStringLiteral("DATEI")},
         {},
         false,
         1,
         QStringLiteral("Angaben zur Datendatei"),
         QStringLiteral("Zeigt die Zahl der Einträge, die Größe der Datei, ob sie verschlüsselt "
                        "ist, und die Parameter der Schlüsselableitung.")},
        {QStringLiteral("merge"),
         {QStringLiteral("DATEI"), QStringLiteral("ANDERE")},
         {},
         true,
         2,
         QStringLiteral("Einträge einer anderen Datendatei übernehmen"),
         QStringLiteral("Führt die Datendatei ANDERE (etwa eine Konfliktkopie) Eintrag für "
                        "Eintrag in DATEI zusammen, gegen die frühere Fassung, aus der beide "
                        "entstanden sind (die .bak neben einer der Dateien oder eine der zuletzt "
                        "gelesenen und geschriebenen Fassungen): Was nur eine Seite geändert, "
                        "hinzugefügt oder gelöscht hat, wird übernommen; ein Eintrag, den eine "
                        "Seite geändert und die andere gelöscht hat, bleibt; haben beide Seiten "
                        "einen Eintrag verschieden geändert, wird der Text aus ANDERE als eigener "
                        "Eintrag \"<Betreff> (Konflikt JJJJ-MM-TT)\" hinzugefügt. Ohne diese "
                        "Fassung (ein Hinweis sagt es) wird nichts gelöscht, und jeder Betreff mit "
                        "anderem Text in ANDERE ergibt einen Konflikteintrag. ANDERE bleibt "
                        "unverändert.\n"
                        "Ausgegeben werden die geänderten (\"geändert: \"), gelöschten "
                        "(\"gelöscht: \") und hinzugefügten Betreffzeilen (\"hinzugefügt: \") und "
                        "die Konflikteinträge (\"Konflikt: \").\n"
                        "Mit --password-stdin ist die erste Zeile das Kennwort von DATEI, eine "
                        "zweite das von ANDERE, wenn es ein anderes ist.")},
    };
}

// A paragraph text broken into lines of at most lWidth characters at blanks.
QString Wrapped(const QString& sText, int lWidth = 78)
{
    // A line feed in sText ends a paragraph, and each paragraph is filled on its own, so a short
    // last line is never topped up from the next one. An empty paragraph gives an empty line.
    QStringList vOut;
    for (const QString& sParagraph : sText.split(QLatin1Char('\n'))) {
        QString sLine;
        // Runs of blanks shrink to one here, so a text that is aligned with blanks must not go
        // through this function.
        for (const QString& sWord : sParagraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 counts the blank before the word. At width 78 a line of 70 characters still
            // takes a word of 7 (70 + 1 + 7 = 78), but a word of 8 starts a new line. Without the
            // isEmpty test a word longer than the width would put an empty line before itself;
            // with it, the word stands alone on an overlong line.
            if (!sLine.isEmpty() && sLine.size() + 1 + sWord.size() > lWidth) {
                vOut << sLine;
                sLine.clear();
            }
            sLine += (sLine.isEmpty() ? QString() : QStringLiteral(" ")) + sWord;
        }
        // The loop stores a line only when the next word does not fit, so the last one of the
        // paragraph is still pending here.
        vOut << sLine;
    }
    // No line feed follows the last line; the callers add what they need.
    return vOut.join(QLatin1Char('\n'));
}

// Broken and aligned by hand, since Wrapped would fold the blanks that form the columns. The whole
// block appears under the help of each command, so an option that works for one command only names
// that command first.
QString OptionsHelp()
{
    return QStringLiteral(
        "Optionen (an beliebiger Stelle nach dem Befehl):\n"
        "  --password-stdin      Kennwort aus der ersten Zeile der Standardeingabe lesen\n"
        "                        (passwd: erste Zeile bisheriges, zweite Zeile neues Kennwort;\n"
        "                        merge: zweite Zeile das Kennwort von ANDERE, wenn es abweicht)\n"
        "  --force               import: eine vorhandene DATEI ersetzen\n"
        "  -o, --output AUSGABE  export: in die Datei AUSGABE schreiben\n"
        "  -h, --help            Hilfe; \"quillbox-cli BEFEHL --help\" zeigt die Hilfe zum Befehl\n"
        "  --                    alle folgenden Wörter sind Argumente, keine Optionen\n");
}

// The exit statuses given here have to agree with ExitFailed and ExitUsage in main. The text ends
// in a line feed, so the callers append nothing.
QString CommonNotes()
{
    return QStringLiteral(
        "Kennwörter werden ohne Echo auf dem Terminal abgefragt oder mit --password-stdin von der\n"
        "Standardeingabe gelesen, nie aus Argumenten oder Umgebungsvariablen. Eine Datendatei\n"
        "ohne Kopf (Klartext) wird ohne Kennwort geöffnet; eine Zeile mit --password-stdin wird\n"
        "trotzdem gelesen.\n"
        "Befehle, die eine Datendatei ändern, legen vorher die bisherige Fassung als .bak ab und\n"
        "lehnen ab, solange Quillbox! die Datei geöffnet hat oder ein anderer Befehl sie ändert.\n"
        "\n"
        "Exit-Status: 0 Erfolg, 1 abgelehnt oder fehlgeschlagen, 2 falscher Aufruf.\n");
}

} // namespace

// The list is const and lives until the process ends, so references and row pointers taken from it
// stay valid as long as the program runs.
const QList<CliCommandInfo>& CliCommands()
{
    // A local static is set up once, at the first call, even with several threads, and so does not
    // depend on the order in which globals of other files are initialised.
    static const QList<CliCommandInfo> commands = BuildCommands();
    return commands;
}

// The comparison is exact and case-sensitive: "ls" is found, "LS" gives nullptr. The result points
// into the static table; callers may keep it but must not delete it.
const CliCommandInfo* CliFindCommand(const QString& sName)
{
    // The loop variable must stay a reference: the address of a copy would dangle after the
    // return.
    for (const CliCommandInfo& cmd : CliCommands())
        if (cmd.sName == sName)
            return &cmd;
    return nullptr;
}

// For export this gives, behind the program name, "export DATEI [-o AUSGABE] [--password-stdin]".
QString CliUsageLine(const CliCommandInfo& cmd)
{
    QString s = QStringLiteral("quillbox-cli ") + cmd.sName;
    for (const QString& sArg : cmd.vArgs)
        s += QLatin1Char(' ') + sArg;
    // Options are tested one by one because -o must show its operand. A new option in the table
    // appears in the usage line only once it has a test here.
    if (cmd.vOptions.contains(QStringLiteral("-o")))
        s += QStringLiteral(" [-o AUSGABE]");
    if (cmd.vOptions.contains(QStringLiteral("--force")))
        s += QStringLiteral(" [--force]");
    // Added for each command, as no row lists it among its options.
    return s + QStringLiteral(" [--password-stdin]");
}

QString CliMainHelp()
{
    QString s = QStringLiteral("Aufruf: quillbox-cli BEFEHL [OPTIONEN] DATEI ...\n"
                               "\n"
                               "Liest und ändert eine Quillbox-Datendatei vom Terminal aus.\n"
                               "\n"
                               "Befehle:\n");
    for (const CliCommandInfo& cmd : CliCommands()) {
        // CliUsageLine would put the program name and --password-stdin into each row, too much for
        // the column, so the short call is put together here. --force is left to the options
        // block.
        QString sCall = cmd.sName;
        for (const QString& sArg : cmd.vArgs)
            sCall += QLatin1Char(' ') + sArg;
        if (cmd.vOptions.contains(QStringLiteral("-o")))
            sCall += QStringLiteral(" [-o AUSGABE]");
        // A negative width pads on the right: "ls DATEI" has 8 characters and gets 20 blanks. A
        // call longer than 28 would not be cut, but push its summary out of line. The second arg
        // also searches the text put in by the first, so names and arguments must hold no "%"
        // followed by a digit.
        s += QStringLiteral("  %1  %2\n").arg(sCall, -28).arg(cmd.sSummary);
    }
    return s + QLatin1Char('\n') + OptionsHelp() + QLatin1Char('\n') + CommonNotes();
}

// Only sDetail is wrapped; the usage line and the shared blocks keep their own breaks. Of the two
// line feeds after each part, the first ends its last line and the second makes the blank line.
QString CliCommandHelp(const CliCommandInfo& cmd)
{
    return QStringLiteral("Aufruf: ") + CliUsageLine(cmd) + QStringLiteral("\n\n") +
           Wrapped(cmd.sDetail) + QStringLiteral("\n\n") + OptionsHelp() + QLatin1Char('\n') +
           CommonNotes();
}

// Turns "mv DATEI ALT NEU" into "mv ALT NEU"; of ls, only the name remains. --force is not shown,
// as import alone has it and the session overview leaves import out.
QString CliSessionUsageLine(const CliCommandInfo& cmd)
{
    QString s = cmd.sName;
    // The session's own file stands where the command names DATEI first.
    for (qsizetype i = 1; i < cmd.vArgs.size(); ++i)
        s += QLatin1Char(' ') + cmd.vArgs.at(i);
    if (cmd.vOptions.contains(QStringLiteral("-o")))
        s += QStringLiteral(" [-o AUSGABE]");
    return s;
}

QString CliSessionHelp()
{
    QString s = QStringLiteral("Befehle der Sitzung (wie auf der Befehlszeile, ohne DATEI):\n");
    for (const CliCommandInfo& cmd : CliCommands()) {
        // The test goes by name, so renaming one of these two rows without changing it here would
        // bring the command into the session overview.
        if (cmd.sName == QLatin1String("import") || cmd.sName == QLatin1String("open"))
            continue;
        // Same padding as in the main help, but 24 wide, as the calls are shorter without DATEI:
        // "export [-o AUSGABE]" has 19 characters and gets 5 blanks.
        s += QStringLiteral("  %1  %2\n").arg(CliSessionUsageLine(cmd), -24).arg(cmd.sSummary);
    }
    // help and quit have no row in the table, and CliFindCommand does not find them. Their lines
    // are written by hand and must use the same width as the loop.
    s += QStringLiteral("  %1  %2\n")
             .arg(QStringLiteral("help [BEFEHL]"), -24)
             .arg(QStringLiteral("diese Hilfe oder die Hilfe zu BEFEHL"));
    s += QStringLiteral("  %1  %2\n")
             .arg(QStringLiteral("quit"), -24)
             .arg(QStringLiteral("Sitzung beenden (auch exit oder Strg+D)"));
    // The word rules told here are those of CliSplitWords and have to change together with it.
    // Doubling a leading dot keeps the end mark unambiguous: a text line "." is entered as "..",
    // so a lone dot can only mean the end.
    return s + QStringLiteral(
                   "\n"
                   "Wörter werden wie in der Shell getrennt: '...' und \"...\" halten "
                   "Leerzeichen\n"
                   "zusammen, \\ schützt das nächste Zeichen, # beginnt einen Kommentar.\n"
                   "Der Text von add und edit folgt in den nächsten Zeilen und endet mit einer "
                   "Zeile,\n"
                   "die nur einen Punkt enthält. Der Zeilenumbruch vor dieser Zeile gehört nicht "
                   "zum\n"
                   "Text; einer Textzeile, die mit einem Punkt beginnt, wird ein zweiter "
                   "vorangestellt.\n"
                   "Ein neues Kennwort (passwd) und das Kennwort einer anderen Datei (merge) "
                   "werden\n"
                   "auf dem Terminal abgefragt, mit --password-stdin aus der nächsten Zeile "
                   "gelesen.\n");
}

// Prints sSummary rather than sDetail, because the details describe the command line: for add they
// say that the text runs to the last byte of standard input, while in a session a line with a dot
// ends it.
QString CliSessionCommandHelp(const CliCommandInfo& cmd)
{
    QString s = QStringLiteral("Aufruf in der Sitzung: ") + CliSessionUsageLine(cmd) +
                QStringLiteral("\n\n") + Wrapped(cmd.sSummary) + QLatin1Char('\n');
    // These are the commands that take a text from the following lines, so only they need the rule
    // for its end.
    if (cmd.sName == QLatin1String("add") || cmd.sName == QLatin1String("edit"))
        s += QStringLiteral("\nDer Text folgt in den nächsten Zeilen und endet mit einer Zeile, "
                            "die nur einen\nPunkt enthält.\n");
    return s;
}

// The two literals become one before QStringLiteral sees them, which is why a variable could not
// stand in for the macro.
QString CliVersionText()
{
    return QStringLiteral("quillbox-cli " QBX_VERSION);
}
