// The German manual beside the built program: found by the help file rules,
// its links and pictures resolve, it has the topics a newcomer looks up, and
// the framework's help window shows it. Its menu paths and keys are checked
// against the live window in tests/ui/tst_manualmenus.
#include "TestEnv.h"

#include "cuFwInit.h"
#include "mConst.h"
#include "muFwHlp.h"

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextTable>
#include <QtTest>

#include <memory>

namespace {

// Yields a null string when the manual can't be opened, so each caller has to fail on empty text
// itself: linksAndPicturesResolve tests for it directly, topics finds no anchor in it, and
// readableInLightAndDark finds too few characters.
QString ReadManual()
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/help/") +
               qbx::HelpFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Returns what the first group of the pattern caught in each match, in text order and with
// duplicates kept. A pattern without a group would give only empty strings. Runs of white space
// shrink to one space, so a value broken across lines still compares equal.
QStringList Captures(const QString& sText, const QString& sPattern)
{
    QStringList v;
    auto it = QRegularExpression(sPattern).globalMatch(sText);
    while (it.hasNext())
        v << it.next().captured(1).simplified();
    return v;
}

// The contrast of two colours as the accessibility guidelines measure it,
// from 1 (the same) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB gamma: channel values from 0 to 1 are made linear before they are
        // weighted, with a straight line for the darkest ones.
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    // The 0.05 added to both sides keeps the divisor above zero and sets the upper end of the
    // scale: white on black is 1.05 / 0.05 = 21. The larger value goes on top, so the order of the
    // arguments doesn't matter.
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// Base and Text are what readableInLightAndDark falls back on where the manual sets no colour, and
// Link colours its links. Roles not set here keep the values of the default palette.
QPalette DarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xf0));
    p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x90, 0xf0));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

} // namespace

// Each slot ending in _data fills the rows for the slot named before it, and the names in QFETCH
// must match the columns added there. The tests that need a help file set it themselves, so none
// depends on another having run first.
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
    void readableInLightAndDark_data();
    void readableInLightAndDark();
};

void tst_HelpManual::foundBesideTheProgram()
{
    // Only a bare file name is set here; the lookup has to turn it into the full path below the
    // folder of the running test program.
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
    // A help folder that exists but holds no manual must not end the search.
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
    // The folder is made for every row, also where no file is listed in it, because it is passed
    // below as the program's folder.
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
    // With a root of /tmp/x, "<root>/weg/quillbox.html" becomes /tmp/x/weg/quillbox.html; a bare
    // name passes through unchanged.
    QString sHelpFile = sSetting.replace(QStringLiteral("<root>"), root.path());
    // The result comes back in the string passed in. The program's folder is a parameter, so a
    // made-up layout can be tested without moving the test program.
    cuFwInit::ResolveHelpFile(sHelpFile, root.filePath(QStringLiteral("bin")));
    // "Nowhere" needs its own case: filePath of an empty name would still give a path at the root,
    // not the empty string expected.
    QCOMPARE(sHelpFile, sExpected.isEmpty() ? QString() : root.filePath(sExpected));
}

void tst_HelpManual::linksAndPicturesResolve()
{
    const QString sHtml = ReadManual();
    QVERIFY(!sHtml.isEmpty());
    // The patterns read the raw HTML, so they match only tags written this way: name directly
    // after "<a", double quotes, and links that begin with "#".
    const QStringList vNames = Captures(sHtml, QStringLiteral("<a name=\"([^\"]+)\""));
    const QStringList vTargets = Captures(sHtml, QStringLiteral("href=\"#([^\"]+)\""));
    // Guards the loop below, which would pass without checking anything if the pattern stopped
    // matching. Repeated links to one anchor count each time.
    QVERIFY(vTargets.size() >= 10);
    for (const QString& s : vTargets)
        QVERIFY2(vNames.contains(s), qPrintable(s));
    // The manual names its pictures relative to its own folder, so they are looked up from there.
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
    // Searched in the HTML source, not in the rendered text: a phrase must stand there without
    // tags or entities inside it and with single spaces between its words.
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
    // A section runs from its anchor to the next <h2>, or to the end of the text for the last one.
    // The anchor therefore has to stand inside or after its own heading; placed before it, the
    // section would end at once and hold no phrase.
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
    // The window is looked up among the top-level widgets by the text browser inside it. The owner
    // is never shown and has no browser, so it can't be taken for it.
    QWidget* pWindow = nullptr;
    for (QWidget* p : QApplication::topLevelWidgets())
        if (p->isVisible() && p->findChild<QTextBrowser*>())
            pWindow = p;
    QVERIFY(pWindow);
    QCOMPARE(pWindow->windowTitle(), QStringLiteral("Quillbox! - Hilfe"));
    const QTextDocument* pDoc = pWindow->findChild<QTextBrowser*>()->document();
    QVERIFY(pDoc->toPlainText().contains(QStringLiteral("Der erste Start")));
    // Closed for the same owner it was shown for, before that owner is destroyed at the end of the
    // test.
    fwApp()->System().Help().CloseHelp(&owner);
}

void tst_HelpManual::readableInLightAndDark_data()
{
    QTest::addColumn<QPalette>("palette");
    // The factory hands over ownership of the style. The palette is stored in the row by value, so
    // it outlives the style.
    const std::unique_ptr<QStyle> pFusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QTest::newRow("light") << pFusion->standardPalette();
    QTest::newRow("dark") << DarkPalette();
}

// Every piece of text stands out from what lies behind it, whichever palette
// the desktop gives: a colour fixed in the manual needs its background fixed
// with it, or it vanishes on the other kind of palette. Headings, larger,
// may be a little softer.
void tst_HelpManual::readableInLightAndDark()
{
    QFETCH(QPalette, palette);
    const QPalette old = QApplication::palette();
    // Qt takes the link colour from the application's palette while it reads HTML, so the palette
    // must be in place before setHtml. It is put back right after, with no check in between that
    // could return early and leave it to other tests.
    QApplication::setPalette(palette);
    QTextBrowser browser;
    browser.setPalette(palette);
    browser.setHtml(ReadManual());
    QApplication::setPalette(old);
    const QTextDocument* pDoc = browser.document();
    QVERIFY(pDoc->characterCount() > 1000);
    const double fBaseSize = browser.font().pointSizeF();

    int lChecked = 0;
    for (QTextBlock block = pDoc->begin(); block.isValid(); block = block.next()) {
        // The background is found from the outside in: the palette's base, then the table cell,
        // then the block, then the piece of text itself. The innermost one that sets a brush wins.
        QColor behind = palette.color(QPalette::Base);
        QTextCursor cursor(block);
        if (QTextTable* pTable = cursor.currentTable()) {
            const QBrush cell = pTable->cellAt(cursor).format().background();
            if (cell.style() != Qt::NoBrush)
                behind = cell.color();
        }
        if (block.blockFormat().background().style() != Qt::NoBrush)
            behind = block.blockFormat().background().color();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment part = it.fragment();
            // White space and pictures have no text colour to judge, and they don't count as
            // checked either.
            if (part.text().trimmed().isEmpty() || part.charFormat().isImageFormat())
                continue;
            const QTextCharFormat format = part.charFormat();
            const QColor back =
                format.background().style() != Qt::NoBrush ? format.background().color() : behind;
            const QColor fore = format.foreground().style() != Qt::NoBrush
                                    ? format.foreground().color()
                                    : palette.color(QPalette::Text);
            // A piece without a size of its own reports 0 and so counts as normal text. With a
            // base of 10 points, large begins above 11.5. Headings are recognised by their level,
            // whatever size they report.
            const bool fLarge =
                format.fontPointSize() > fBaseSize * 1.15 || block.blockFormat().headingLevel() > 0;
            // In the dark row, white on the base colour measures about 15.5 and passes. Black text
            // fixed in the manual without a background would measure about 1.4 there and fail even
            // the limit for large text.
            const double fNeeded = fLarge ? 3.0 : 4.5;
            QVERIFY2(Contrast(fore, back) >= fNeeded,
                     qPrintable(QStringLiteral("'%1': %2 on %3 (%4)")
                                    .arg(part.text().left(40), fore.name(), back.name())
                                    .arg(Contrast(fore, back), 0, 'f', 1)));
            ++lChecked;
        }
    }
    // Without this the test would pass if the loop had skipped nearly everything.
    QVERIFY(lChecked > 100);
}

// Q_OBJECT stands in a .cpp file here, so the moc output is included at the end, after the class
// it refers to.
QBX_TEST_MAIN(tst_HelpManual)
#include "tst_helpmanual.moc"
