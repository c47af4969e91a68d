// Folder listing, the documents folder, the help window and window restoring.
#include "TestEnv.h"

#include "muFwHlp.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

using namespace tmfw;

namespace {

// Tests the framework's system tools through fwApp(): folder listings, special folder paths, the
// help window and window restoring. Input files go into one temporary folder that lives as long as
// the test object, so tests must pick different names in it and leave the names meant to be
// missing unused. Help windows are reached from outside by scanning the top-level widgets for a
// text browser; comparing their number before and after a call tells a new window from a reused
// one.
void Touch(const QString& sPath, const QByteArray& bytes = "x")
{
    QFile file(sPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes the first text browser found below each top-level widget. Hidden widgets are searched too,
// so a closed help window still counts as long as it exists.
QList<QTextBrowser*> HelpBrowsers()
{
    QList<QTextBrowser*> v;
    for (QWidget* pTop : QApplication::topLevelWidgets())
        if (auto* p = pTop->findChild<QTextBrowser*>())
            v.append(p);
    return v;
}

} // namespace

class TestSystemTools : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void listsMatchingFilesSortedByName_data()
    {
        QTest::addColumn<QString>("sFilter");
        QTest::addColumn<bool>("fFullPath");
        QTest::addColumn<QStringList>("vNames");

        const QString sQbx = QStringLiteral("Quillbox! Datendateien (*.qbx)|*.qbx");
        // The patterns stand after the bar and match without regard to case: *.qbx also finds
        // Archiv.QBX and zeta.Qbx.
        QTest::newRow("data file filter")
            << sQbx << true << QStringList{"Archiv.QBX", "b.qbx", "zeta.Qbx"};
        QTest::newRow("names only")
            << sQbx << false << QStringList{"Archiv.QBX", "b.qbx", "zeta.Qbx"};
        // Hits of both patterns form one sorted list: notiz.txt stands between b.qbx and zeta.Qbx,
        // not after the *.qbx names.
        QTest::newRow("several patterns")
            << "Alle (*.qbx;*.txt)|*.qbx;*.txt" << true
            << QStringList{"Archiv.QBX", "b.qbx", "notiz.txt", "zeta.Qbx"};
        // A filter without a bar is itself the pattern.
        QTest::newRow("bare pattern") << "*.txt" << true << QStringList{"notiz.txt"};
        QTest::newRow("nothing matches") << "Bilder|*.png" << true << QStringList();
    }

    void listsMatchingFilesSortedByName()
    {
        QFETCH(QString, sFilter);
        QFETCH(bool, fFullPath);
        QFETCH(QStringList, vNames);

        const QString sFolder = m_dir.filePath(QStringLiteral("listing"));
        // This function runs once per data row with the same m_dir, so the first row builds the
        // folder and the later ones reuse it.
        if (!QFileInfo::exists(sFolder)) {
            // A subfolder whose name fits *.qbx; a listing that took folders for files would
            // return it.
            QVERIFY(QDir().mkpath(sFolder + QStringLiteral("/ordner.qbx")));
            // The last three names must stay out of every result: "qbx" has no dot, daten.qbx.bak
            // goes on after the extension, and .versteckt.qbx is a hidden dot file.
            for (const char* sz : {"zeta.Qbx", "b.qbx", "Archiv.QBX", "notiz.txt", "qbx",
                                   "daten.qbx.bak", ".versteckt.qbx"})
                Touch(sFolder + QLatin1Char('/') + QLatin1String(sz));
        }
        QStringList vExpected;
        for (const QString& s : vNames)
            vExpected.append(fFullPath ? sFolder + QLatin1Char('/') + s : s);
        // Comparing whole lists checks the order as well as the names.
        QCOMPARE(fwApp()->System().FolderListing().ListFiles(sFolder, sFilter, 0, fFullPath),
                 vExpected);
    }

    void listingAMissingFolderIsEmpty()
    {
        // A folder that does not exist gives an empty list, not an error.
        QVERIFY(fwApp()
                    ->System()
                    .FolderListing()
                    .ListFiles(m_dir.filePath(QStringLiteral("fehlt")), QStringLiteral("x|*.qbx"),
                               0, true)
                    .isEmpty());
    }

    void documentsFolderEndsWithSeparator()
    {
        ISpecialFolders& folders = fwApp()->Library().SpecialFolders();
        // The trailing separator lets a caller append a file name directly. A number without a
        // folder, here 26, gives an empty string.
        QCOMPARE(folders.FolderPath(5), qbxtest::HomeDir() + QStringLiteral("/Documents/"));
        QCOMPARE(folders.FolderPath(26), QString());
    }

    void helpWindowShowsReusesAndCloses()
    {
        const QString sFile = m_dir.filePath(QStringLiteral("quillbox.html"));
        // \xc3\xbc and \xc3\xa4 are the UTF-8 bytes of ü and ä. The page declares no charset, so
        // the later search for "Einträge anlegen" succeeds only if the text is read as UTF-8.
        Touch(sFile,
              "<html><head><title>Quillbox! Hilfe</title></head>"
              "<body><h1>Einf\xc3\xbchrung</h1><p>Eintr\xc3\xa4ge anlegen</p></body></html>");
        IHelp& help = fwApp()->System().Help();
        QWidget owner;
        // Counts are taken relative to this number, so browsers already present do not matter.
        const qsizetype nBefore = HelpBrowsers().size();

        help.ShowHelp(&owner, sFile);
        QCOMPARE(HelpBrowsers().size(), nBefore + 1);
        QTextBrowser* pBrowser = HelpBrowsers().last();
        QWidget* pWindow = pBrowser->window();
        QVERIFY(pWindow->isVisible());
        QVERIFY(!pWindow->isModal());
        QCOMPARE(pWindow->windowTitle(), QStringLiteral("Quillbox! Hilfe"));
        QVERIFY(pBrowser->toPlainText().contains(QStringLiteral("Einträge anlegen")));

        // Same owner and same file: the existing window is used again and the count stays.
        help.ShowHelp(&owner, sFile);
        QCOMPARE(HelpBrowsers().size(), nBefore + 1);

        // Closing hides the window without destroying it: pWindow stays valid and is the very
        // window the next ShowHelp brings back.
        help.CloseHelp(&owner);
        QVERIFY(!pWindow->isVisible());
        help.ShowHelp(&owner, sFile);
        QVERIFY(pWindow->isVisible());

        // Another owner gets its own window; an owner's end takes its window.
        {
            QWidget other;
            help.ShowHelp(&other, sFile);
            QCOMPARE(HelpBrowsers().size(), nBefore + 2);
        }
        // A deleteLater() waits for the event loop, which does not run inside a test function.
        // Without this call a window released that way would still be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(HelpBrowsers().size(), nBefore + 1);
        help.CloseHelp(&owner);
    }

    // The keys that close a document window close the help window too; its
    // text has a name for screen readers and takes the focus.
    void helpWindowClosesByKey_data()
    {
        QTest::addColumn<int>("eKey");
        QTest::addColumn<int>("eMods");
        QTest::addColumn<bool>("fCloses");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("Strg+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << true;
        QTest::newRow("W alone") << int(Qt::Key_W) << int(Qt::NoModifier) << false;
        QTest::newRow("Strg+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << false;
    }
    void helpWindowClosesByKey()
    {
        QFETCH(int, eKey);
        QFETCH(int, eMods);
        QFETCH(bool, fCloses);
        const QString sFile = m_dir.filePath(QStringLiteral("tasten.html"));
        Touch(sFile, "<html><head><title>Hilfe</title></head><body><p>Text</p>"
                     "<p><a href=\"#oben\">oben</a></p></body></html>");
        IHelp& help = fwApp()->System().Help();
        QWidget owner;
        help.ShowHelp(&owner, sFile);
        // Windows closed earlier may still exist hidden, so the visible browser is the one wanted.
        QTextBrowser* pBrowser = nullptr;
        for (QTextBrowser* p : HelpBrowsers())
            if (p->isVisible())
                pBrowser = p;
        QVERIFY(pBrowser);
        QWidget* pWindow = pBrowser->window();
        QCOMPARE(pBrowser->accessibleName(), QStringLiteral("Hilfetext"));
        // A window named by its title, not a nameless filler.
        QAccessibleInterface* pWindowInfo = QAccessible::queryAccessibleInterface(pWindow);
        QVERIFY(pWindowInfo);
        QCOMPARE(pWindowInfo->role(), QAccessible::Window);
        QCOMPARE(pWindowInfo->text(QAccessible::Name), QStringLiteral("Hilfe"));
        QCOMPARE(pBrowser->focusPolicy(), Qt::StrongFocus);
        QVERIFY(pBrowser->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
        // Focus and shortcuts depend on an active window, so activation is awaited before the key
        // is sent; otherwise a closing key could go unnoticed.
        pWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pWindow));
        pBrowser->setFocus();
        QTest::keyClick(pBrowser, Qt::Key(eKey), Qt::KeyboardModifiers(eMods));
        QCOMPARE(pWindow->isVisible(), !fCloses);
        // Rows whose key does not close the window would otherwise leave it open; for the others
        // this closes a window already hidden.
        help.CloseHelp(&owner);
    }

    void missingHelpFileRaises53()
    {
        const QString sFile = m_dir.filePath(QStringLiteral("fehlt.html"));
        QWidget owner;
        try {
            fwApp()->System().Help().ShowHelp(&owner, sFile);
            // Reached only if ShowHelp returns normally, which makes a missing exception a
            // failure.
            QFAIL("no error raised");
        } catch (const FwError& e) {
            QCOMPARE(e.Number(), int(ErrFileNotFound));
            QVERIFY2(e.Description().contains(sFile), qPrintable(e.Description()));
        }
    }

    void restoreWindowShowsAMinimisedWindowNormal()
    {
        QWidget w;
        w.show();
        w.setWindowState(Qt::WindowMinimized);
        QVERIFY(w.isMinimized());
        fwApp()->System().WindowTools().RestoreWindow(&w);
        QVERIFY(!w.isMinimized());
        QVERIFY(w.isVisible());

        // Only the minimised state is undone: a maximised window must stay maximised.
        w.setWindowState(Qt::WindowMaximized);
        fwApp()->System().WindowTools().RestoreWindow(&w);
        QVERIFY(w.isMaximized());
        // A null window is accepted; the test passes if the call simply returns.
        fwApp()->System().WindowTools().RestoreWindow(nullptr);
    }
};

QBX_TEST_MAIN(TestSystemTools)
#include "tst_systemtools.moc"
