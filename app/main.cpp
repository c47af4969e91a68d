// Program entry. Sets up the framework; the main window follows once the data
// file has been opened.
#include "cuFwInit.h"
#include "fuFwCore.h"
#include "mConst.h"
#include "muFwHlp.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(qbx::ProjectName);
    QApplication::setOrganizationName(QStringLiteral("Tessmark"));

    // Qt's own buttons and file dialogs speak German like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    try {
        cuFwInit init;
        init.Init();
    } catch (const tmfw::FwError& e) {
        fuFwCore dlg;
        dlg.SetError(e.Number(), e.Source(), e.Description());
        dlg.exec();
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(qbx::AppTitle);
    window.setCentralWidget(new QLabel(QStringLiteral("Quillbox!"), &window));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
