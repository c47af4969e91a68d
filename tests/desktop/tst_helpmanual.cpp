// The German manual beside the built program: found by the help file rules,
// its links and pictures resolve, it has the topics a newcomer looks up, and
// the framework's help window shows it. Its menu paths and keys are checked
// against the live window in tests/ui/tst_manualmenus.
#include "TestEnv.h"

#include "cuFwInit.h"
#include "mConst.h"
#include "muFwHlp.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

QString ReadManual()
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/help/") +
               qbx::HelpFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList Captures(const QString& sText, const QString& sPattern)
{
    QStringList v;
    auto it = QRegularExpression(sPattern).globalMatch(sText);
    while (it.hasNext())
        v << it.next().captured(1).simplified();
    return v;
}

} // namespace

class tst_HelpManual : public QObject
{
    Q_OBJECT

private slots:
    void foundBesideTheProgram();
    void foundInAnInstalledLayout_data();
    void foundInAnInstalledLayout();
    void linksAndPicturesResolve();
    void topics_data();
    void topics();
    void helpWindowShowsIt();
};

void tst_HelpManual::foundBesideTheProgram()
{
    cuFwInit::SetHelpFile(qbx::HelpFileName);
    cuFwInit::InitHelpFile();
    QCOMPARE(cuFwInit::HelpFile(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/help/") + qbx::HelpFileName);
}

// The rules for a program in <root>/bin: its own folder, its "help" folder,
// then <root>/share/quillbox/help, where a package or "cmake --install" puts
// the manual.
void tst_HelpManual::foundInAnInstalledLayout_data()
{
    QTest::addColumn<QStringList>("vFiles"); // below the root; a trailing "/" is a folder
    QTest::addColumn<QString>("sSetting");   // "<root>" stands for the root folder
    QTest::addColumn<QString>("sExpected");  // below the root, or "" for none
    const QString sShared = QStringLiteral("share/quillbox/help/quillbox.html");
    QTest::newRow("installed: shared data folder")
        << QStringList{sShared} << "quillbox.html" << sShared;
    QTest::newRow("beside the program comes first")
        << QStringList{"bin/quillbox.html", sShared} << "quillbox.html"
        << "bin/quillbox.html";
    QTest::newRow("help folder comes before the shared one")
        << QStringList{"bin/help/quillbox.html", sShared} << "quillbox.html"
        << "bin/help/quillbox.html";
    QTest::newRow("empty help folder, shared one found")
        << QStringList{"bin/help/", sShared} << "quillbox.html" << sShared;
    QTest::newRow("nowhere") << QStringList{"share/quillbox/help/"} << "quillbox.html"
                             << "";
    QTest::newRow("other file name in the shared folder")
        << QStringList{"share/quillbox/help/andere.html"} << "quillbox.html"
        << "";
    QTest::newRow("full path to a missing file: its name is looked for")
        << QStringList{sShared} << "<root>/weg/quillbox.html" << sShared;
    QTest::newRow("full path to an existing file stays")
        << QStringList{"doc/eigenes.html", sShared} << "<root>/doc/eigenes.html"
        << "doc/eigenes.html";
}

void tst_HelpManual::foundInAnInstalledLayout()
{
    QFETCH(QStringList, vFiles);
    QFETCH(QString, sSetting);
    QFETCH(QString, sExpected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    for (const QString& s : vFiles) {
        const QString sPath = root.filePath(s);
        if (s.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(sPath));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(sPath).path()));
        QFile file(sPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
    }
    QString sHelpFile = sSetting.replace(QStringLiteral("<root>"), root.path());
    cuFwInit::ResolveHelpFile(sHelpFile, root.filePath(QStringLiteral("bin")));
    QCOMPARE(sHelpFile, sExpected.isEmpty() ? QString() : root.filePath(sExpected));
}

void tst_HelpManual::linksAndPicturesResolve()
{
    const QString sHtml = ReadManual();
    QVERIFY(!sHtml.isEmpty());
    const QStringList vNames = Captures(sHtml, QStringLiteral("<a name=\"([^\"]+)\""));
    const QStringList vTargets = Captures(sHtml, QStringLiteral("href=\"#([^\"]+)\""));
    QVERIFY(vTargets.size() >= 10);
    for (const QString& s : vTargets)
        QVERIFY2(vNames.contains(s), qPrintable(s));
    const QDir helpDir(QCoreApplication::applicationDirPath() + QStringLiteral("/help"));
    const QStringList vImages = Captures(sHtml, QStringLiteral("<img src=\"([^\"]+)\""));
    QVERIFY(!vImages.isEmpty());
    for (const QString& s : vImages)
        QVERIFY2(QFileInfo(helpDir.filePath(s)).isFile(), qPrintable(s));
}

void tst_HelpManual::topics_data()
{
    // What a newcomer must be able to look up, with a phrase the section cannot
    // do without.
    QTest::addColumn<QString>("sAnchor");
    QTest::addColumn<QString>("sPhrase");
    QTest::newRow("first start") << "erster-start"
                                 << "Neue Datei anlegen";
    QTest::newRow("new data file") << "datendatei"
                                   << "Neue Datendatei";
    QTest::newRow("lost password") << "kennwort"
                                   << "nie wieder";
    QTest::newRow("subject lines") << "eintraege"
                                   << "Betreffzeile";
    QTest::newRow("search") << "suchen"
                            << "Alle Datensätze wurden durchsucht.";
    QTest::newRow("backup copy") << "speichern"
                                 << "privat.bak";
    QTest::newRow("plain text in the clear") << "klartext"
                                             << "alle Notizen unverschlüsselt";
    QTest::newRow("notification area") << "infobereich"
                                       << "Infobereich";
    QTest::newRow("terminal tool") << "cli"
                                   << "quillbox-cli search";
    QTest::newRow("synced folder") << "sync"
                                   << "(Konflikt JJJJ-MM-TT)";
}

void tst_HelpManual::topics()
{
    QFETCH(QString, sAnchor);
    QFETCH(QString, sPhrase);
    const QString sHtml = ReadManual();
    const qsizetype lStart = sHtml.indexOf(QStringLiteral("<a name=\"%1\">").arg(sAnchor));
    QVERIFY2(lStart >= 0, qPrintable(sAnchor));
    qsizetype lEnd = sHtml.indexOf(QStringLiteral("<h2>"), lStart);
    if (lEnd < 0)
        lEnd = sHtml.size();
    const QString sSection = sHtml.mid(lStart, lEnd - lStart).simplified();
    QVERIFY2(sSection.contains(sPhrase), qPrintable(sPhrase));
}

void tst_HelpManual::helpWindowShowsIt()
{
    cuFwInit::SetHelpFile(qbx::HelpFileName);
    cuFwInit::InitHelpFile();
    QWidget owner;
    fwApp()->System().Help().ShowHelp(&owner, cuFwInit::HelpFile());
    QWidget* pWindow = nullptr;
    for (QWidget* p : QApplication::topLevelWidgets())
        if (p->isVisible() && p->findChild<QTextBrowser*>())
            pWindow = p;
    QVERIFY(pWindow);
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("Quillbox! - Hilfe"));
    const QTextDocument* pDoc = pWindow->findChild<QTextBrowser*>()->document();
    QVERIFY(pDoc->toPlainText().contains(QStringLiteral("Der erste Start")));
    fwApp()->System().Help().CloseHelp(&owner);
}

QBX_TEST_MAIN(tst_HelpManual)
#include "tst_helpmanual.moc"
