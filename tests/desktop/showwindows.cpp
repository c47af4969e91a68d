// Shows the information window and the help window the way the program shows
// them and saves a picture of each, so that they can be looked at without a
// main window. Used by scripts/screenshots.sh under a virtual X display.
//
//   desktop_showwindows <folder> [anchor ...]
//
// writes <folder>/info-window.png, info-window-short.png and help-window.png,
// plus help-<anchor>.png for every anchor of the manual named.
#include "TestEnv.h"

#include "cuFwInit.h"
#include "frmSplash.h"
#include "mAppIcon.h"
#include "mConst.h"
#include "muFwHlp.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <cstdio>

namespace {

void Save(QWidget* pWindow, const QString& sFile)
{
    QTest::qWait(300);
    if (!pWindow->grab().save(sFile))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sFile));
    else
        std::printf("%s\n", qPrintable(sFile));
}

QWidget* HelpWindow()
{
    for (QWidget* p : QApplication::topLevelWidgets())
        if (p->isVisible() && p->findChild<QTextBrowser*>())
            return p;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qbxtest::IsolateEnvironment();
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    SetAppIcon();
    qbxtest::StartFramework();
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_showwindows <folder> [anchor ...]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    QWidget owner;
    owner.setWindowTitle(qbx::AppTitle);
    owner.resize(700, 500);
    owner.show();

    for (bool fShort : {false, true}) {
        frmSplash splash(&owner);
        splash.pubInit(AppIcon(), fShort, QString(), QString());
        splash.show();
        Save(&splash, out.filePath(fShort ? QStringLiteral("info-window-short.png")
                                          : QStringLiteral("info-window.png")));
    }

    cuFwInit::SetHelpFile(qbx::HelpFileName);
    cuFwInit::InitHelpFile();
    if (cuFwInit::HelpFile().isEmpty()) {
        std::fprintf(stderr, "help file not found beside %s\n",
                     qPrintable(QCoreApplication::applicationDirPath()));
        return 1;
    }
    fwApp()->System().Help().ShowHelp(&owner, cuFwInit::HelpFile());
    QWidget* pHelp = HelpWindow();
    if (!pHelp)
        return 1;
    Save(pHelp, out.filePath(QStringLiteral("help-window.png")));
    auto* pBrowser = pHelp->findChild<QTextBrowser*>();
    for (int i = 2; i < argc; ++i) {
        const QString sAnchor = QString::fromLocal8Bit(argv[i]);
        pBrowser->scrollToAnchor(sAnchor);
        Save(pHelp, out.filePath(QStringLiteral("help-%1.png").arg(sAnchor)));
    }
    return 0;
}
