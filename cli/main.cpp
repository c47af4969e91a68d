// quillbox-cli: reads and changes a Quillbox data file from the terminal.
#include "cuCliApp.h"
#include "cuCliArgs.h"
#include "cuCliModal.h"
#include "cuCliPasswords.h"
#include "cuFwInit.h"
#include "mCliOutput.h"
#include "mCliUsage.h"
#include "mConst.h"
#include "mCoreDump.h"
#include "mFwModal.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace {
// These values are promised to users in the help text's list of exit statuses.
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
} // namespace

int main(int argc, char** argv)
{
    // A core file would hold the password and the notes in the clear.
    DisableCoreDumps();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(qbx::ProjectName);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessmark"));

    // Qt decodes the arguments as UTF-8, with U+FFFD for bytes that are not;
    // which ones were is known only here.
    const QStringList vArgs = QCoreApplication::arguments().mid(1);
    QList<bool> vUtf8;
    // If the lists differ in length, index i could pair a flag with the wrong argument, so vUtf8
    // then stays empty.
    if (vArgs.size() == argc - 1)
        for (int i = 1; i < argc; ++i) {
            // A new decoder for each argument, so that no error state carries over to the next.
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString sDecoded = decoder.decode(QByteArrayView(argv[i]));
            vUtf8 << !decoder.hasError();
        }
    cuCliArgs args;
    if (!args.Parse(vArgs, vUtf8)) {
        CliPrintMessage(args.Error() + QLatin1Char('\n') + QStringLiteral("Aufruf: ") +
                        (args.Command()
                             ? CliUsageLine(*args.Command())
                             : QStringLiteral("quillbox-cli BEFEHL [OPTIONEN] DATEI ...")) +
                        QStringLiteral("\nHilfe:  quillbox-cli --help"));
        return ExitUsage;
    }
    if (args.VersionWanted()) {
        CliPrintLine(CliVersionText());
        // A failed flush gives status 1, so a script notices that the text did not arrive.
        return CliFlushOut() ? 0 : ExitFailed;
    }
    if (args.HelpWanted()) {
        CliWriteOut((args.Command() ? CliCommandHelp(*args.Command()) : CliMainHelp()).toUtf8());
        return CliFlushOut() ? 0 : ExitFailed;
    }

    cuCliPasswords passwords(args.PasswordStdin());
    cuCliModal modal(passwords);
    // Set before Init, so that the handler is already in place while the framework starts.
    fwSetModalHandler(&modal);
    int lExit = ExitFailed;
    try {
        cuFwInit init;
        init.Init();
        // Declared after init and therefore destroyed before it.
        cuCliApp cli(args, passwords, modal);
        lExit = cli.Run();
    } catch (...) {
        CliPrintMessage(tmfw::FwError::Current().Description());
        lExit = ExitFailed;
    }
    // Checked whatever Run returned: lost output turns even a success into a failure.
    if (!CliFlushOut()) {
        CliPrintMessage(QStringLiteral("Die Ausgabe konnte nicht vollständig geschrieben werden."));
        lExit = ExitFailed;
    }
    // modal is a local of main, so its pointer is withdrawn before it goes out of scope.
    fwSetModalHandler(nullptr);
    return lExit;
}
