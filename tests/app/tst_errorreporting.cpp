// Message table, error helpers, the event sink and the framework-failure path.
#include "TestEnv.h"

#include "cuFwErrEventSink.h"
#include "cuFwInit.h"
#include "fuFwCore.h"
#include "mMessages.h"
#include "muFwHlp.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using tmfw::FwError;

namespace {

// Runs fn inside a catch block, as an event handler would, and hands back what
// it raised.
template <typename Fn> FwError Raised(Fn fn)
{
    try {
        fn();
    } catch (const FwError& e) {
        return e;
    }
    // Reached only when fn returns normally. The -1 then fails the number comparison in the
    // calling test, so a raise that never came shows up as a plain test failure. Exceptions of
    // other types are not caught here and go on to the caller.
    return FwError(-1, QStringLiteral("nothing raised"));
}

// Holds the framework away for the duration of a test of the plain fall-backs.
struct WithoutFramework
{
    // Initialised before the constructor body runs, so it still holds the real pointer when the
    // body sets the current one to null. The destructor puts it back on every way out of the
    // scope, also when a failed check returns early.
    tmfw::IFramework* pSaved = fwApp();
    WithoutFramework() { fwSetApp(nullptr); }
    ~WithoutFramework() { fwSetApp(pSaved); }
};

} // namespace

// The tests drive the error helpers and read what came out in one of two ways: a raised error is
// caught by Raised and its number, description and source are compared, while a shown one is read
// from the calls the scripted modal recorded. Where a fall-back exists without the framework, the
// same expectations run once with it and once with WithoutFramework in place.
class TestErrorReporting : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so the counts
    // of recorded calls start from nothing there. Loops inside one test have to reset for
    // themselves.
    void init() { qbxtest::Modal().Reset(); }

    void messageTableCoversExactlyItsNumbers()
    {
        // 100 and 153 are the direct neighbours of the range 101 to 152, so a message added at
        // either end fails here until the bounds are moved along. On an empty text the loop prints
        // the number concerned.
        QVERIFY(!qbx::HasMessage(100));
        QVERIFY(!qbx::HasMessage(153));
        for (int n = 101; n <= 152; ++n)
            QVERIFY2(!qbx::MessageTableText(n).isEmpty(), qPrintable(QString::number(n)));
    }

    void filledMessages_data()
    {
        QTest::addColumn<int>("lNumber");
        QTest::addColumn<QStringList>("vPars");
        QTest::addColumn<QString>("sExpected");
        // The table text is '## Datendateien (*.##)|*.##'. Its three places are filled from left
        // to right, one value each, which is why 'qbx' is given twice.
        QTest::newRow("139 filter") << 139 << QStringList{"Quillbox!", "qbx", "qbx"}
                                    << "Quillbox! Datendateien (*.qbx)|*.qbx";
        // The blank at the end belongs to the expected text; trimming it, here or in the table,
        // breaks the row.
        QTest::newRow("112 trailing blank")
            << 112 << QStringList{}
            << "Das eingegebene Kennwort ist falsch.\r\nBeachten Sie, dass Groß- und "
               "Kleinschreibung unterschieden wird. ";
        QTest::newRow("113 doubled quote")
            << 113 << QStringList{"a.qbx"}
            << "Die Datendatei ''a.qbx' kann mit dem eingegebenen Kennwort nicht entschlüsselt "
               "werden.\r\nMöchten Sie es mit einem anderen Kennwort versuchen?";
        QTest::newRow("110 doubled full stop")
            << 110 << QStringList{}
            << "Ohne Eingabe eines Kennwortes kann das Programm nicht gestartet werden..";
        QTest::newRow("116 blank before break")
            << 116 << QStringList{"Konto"}
            << "Es gibt bereits einen Betreff namens 'Konto'. \r\nDer Betreff muss eindeutig sein.";
        QTest::newRow("107 double break")
            << 107 << QStringList{"/x/a.qbx"}
            << "Die zuletzt genutzte Datendatei '/x/a.qbx' ist nicht vorhanden.\r\n\r\nSoll der "
               "Eintrag aus der Liste der zuletzt geladenen Dateien gelöscht werden?";
        QTest::newRow("143 plain") << 143 << QStringList{} << "Neuer Eintrag";
        // One value for three places: the first becomes 'Quillbox!', the other two become empty,
        // which leaves '(*.)|*.' with no ## in it.
        QTest::newRow("missing values stay empty")
            << 139 << QStringList{"Quillbox!"} << "Quillbox! Datendateien (*.)|*.";
    }

    void filledMessages()
    {
        QFETCH(int, lNumber);
        QFETCH(QStringList, vPars);
        QFETCH(QString, sExpected);
        QCOMPARE(fwGetMsg(lNumber, vPars), sExpected);
    }

    void eventSinkGivesTableTextsUnfilled()
    {
        // The sink hands out the raw text: the places marked ## stay, and the 42 passed along does
        // not get into it. Filling is a separate step, tested through fwGetMsg above.
        cuFwErrEventSink sink;
        QString s = QStringLiteral("unchanged");
        sink.GetResource(139, QVariant(42), s);
        QCOMPARE(s, QStringLiteral("## Datendateien (*.##)|*.##"));
        QVERIFY(qbxtest::Modal().vCalls.isEmpty());
    }

    void eventSinkReportsUnknownNumberAndKeepsText()
    {
        // With a number outside the table the sink does not throw. It shows one message box and
        // leaves the caller's string alone, so the caller keeps whatever text it passed in.
        cuFwErrEventSink sink;
        QString s = QStringLiteral("unchanged");
        sink.GetResource(153, QVariant(), s);
        QCOMPARE(s, QStringLiteral("unchanged"));
        const auto calls = qbxtest::Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].lStyle, 16);
        // Only the start of the title is compared, so the error number itself is not fixed by this
        // test.
        QVERIFY(calls[0].sTitle.startsWith(QStringLiteral("Quillbox! <Fehler Nr. ")));
        QVERIFY(
            calls[0].sText.endsWith(QStringLiteral("cuFwErrEventSink.IErrEventSink_GetResource")));
    }

    void plainReport_data()
    {
        QTest::addColumn<int>("lLine");
        QTest::addColumn<QString>("sErrSource");
        QTest::addColumn<QString>("sLastLine");
        QTest::newRow("bare") << 0 << QString() << "pDataFileParser.OpenFile";
        QTest::newRow("line and source") << 12 << "Quillbox"
                                         << "Quillbox: pDataFileParser.OpenFile (12)";
    }

    // Both the plain fall-back and the framework's report show the same layout.
    void plainReport()
    {
        QFETCH(int, lLine);
        QFETCH(QString, sErrSource);
        QFETCH(QString, sLastLine);
        const QString sExpected =
            QStringLiteral("Es ist ein Fehler aufgetreten:\r\nDatei nicht gefunden\r\n\r\n"
                           "Detailinformationen: \r\n") +
            sLastLine;
        for (bool fFramework : {false, true}) {
            // init ran once for the whole row, but this loop shows two boxes. Without the reset
            // the second pass would find two calls and fail the count.
            qbxtest::Modal().Reset();
            {
                // The optional lives to the end of the inner block, so the framework is back in
                // place before the checks below, which may return early.
                std::optional<WithoutFramework> without;
                if (!fFramework)
                    without.emplace();
                try {
                    throw FwError(53, QStringLiteral("Datei nicht gefunden"), sErrSource, lLine);
                } catch (...) {
                    // The error is not passed as an argument: fwErrShow picks up the exception
                    // being handled, so it has to be called from inside the catch block.
                    fwErrShow(QStringLiteral("pDataFileParser"), QStringLiteral("OpenFile"));
                }
            }
            const auto calls = qbxtest::Modal().CallsOf(QStringLiteral("MessageBox"));
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls[0].sTitle, QStringLiteral("Quillbox! <Fehler Nr. 53>"));
            QCOMPARE(calls[0].sText, sExpected);
            QCOMPARE(calls[0].lStyle, 16);
        }
    }

    // The sign of the number chooses the case. -145 takes message 145 and fills in 'x.qbx', 0
    // passes on the error being handled, and 5 is used as it stands with the description given.
    void raiseErrorNumbers_data()
    {
        QTest::addColumn<int>("lNumber");
        QTest::addColumn<int>("lExpectedNumber");
        QTest::addColumn<QString>("sExpectedDescription");
        QTest::newRow("negative: message filled")
            << -145 << 145
            << "Die in der Kommandozeile angegebene Datendatei 'x.qbx' ist nicht vorhanden.";
        QTest::newRow("zero: the current error") << 0 << 13 << "Typen unverträglich";
        QTest::newRow("positive: number and description") << 5 << 5 << "Eigene Beschreibung";
    }

    void raiseErrorNumbers()
    {
        QFETCH(int, lNumber);
        QFETCH(int, lExpectedNumber);
        QFETCH(QString, sExpectedDescription);
        tmfw::IErrorService& errors = fwApp()->Errors();
        const FwError e = Raised([&] {
            try {
                // Error 13 is being handled in all three rows, but only the row with 0 may let it
                // through. In the other two its number and text must not show up in the result.
                throw FwError(13, QStringLiteral("Typen unverträglich"));
            } catch (...) {
                errors.RaiseError(lNumber, QStringLiteral("pApp"), QStringLiteral("Init"),
                                  lNumber > 0 ? QStringLiteral("Eigene Beschreibung") : QString(),
                                  {QStringLiteral("x.qbx")});
            }
        });
        QCOMPARE(e.Number(), lExpectedNumber);
        QCOMPARE(e.Description(), sExpectedDescription);
        QCOMPARE(e.Source(), QStringLiteral("pApp.Init"));
    }

    // Each procedure on the way out adds itself; the innermost comes first.
    void fwErrRaiseBuildsTheCallTrail()
    {
        for (bool fFramework : {true, false}) {
            // Declared inside the loop so that the framework is restored at the end of each turn.
            std::optional<WithoutFramework> without;
            if (!fFramework)
                without.emplace();
            // The inner raise throws out of its own catch block into the outer one, where the
            // second raise finds it as the current error. Number and description stay those of the
            // first throw; only the source grows, from 'cuDataFile.FileRead' by ':
            // pDataFileParser.PW (Let)'.
            const FwError e = Raised([] {
                try {
                    try {
                        throw FwError(53, QStringLiteral("Datei nicht gefunden"));
                    } catch (...) {
                        fwErrRaise(0, QStringLiteral("cuDataFile"), QStringLiteral("FileRead"));
                    }
                } catch (...) {
                    fwErrRaise(0, QStringLiteral("pDataFileParser"), QStringLiteral("PW (Let)"));
                }
            });
            QCOMPARE(e.Number(), 53);
            QCOMPARE(e.Description(), QStringLiteral("Datei nicht gefunden"));
            QCOMPARE(e.Source(), QStringLiteral("cuDataFile.FileRead: pDataFileParser.PW (Let)"));
        }
    }

    void fwErrRaiseOfAMessage()
    {
        for (bool fFramework : {true, false}) {
            std::optional<WithoutFramework> without;
            if (!fFramework)
                without.emplace();
            const FwError e = Raised([] {
                // No exception is being handled here, so number and text can come only from the
                // message: -148 is raised as 148 with the table's description, also while the
                // framework is away.
                fwErrRaise(-148, QStringLiteral("pDataFileParser"), QStringLiteral("SaveFile"));
            });
            QCOMPARE(e.Number(), 148);
            QCOMPARE(e.Description(),
                     QStringLiteral("Beim Verschlüsseln der Daten ist ein schwerwiegendes Problem "
                                    "aufgetreten, so dass sie nicht gespeichert werden können.\r\n"
                                    "Versuchen Sie, den Text leicht abzuändern und dann erneut zu "
                                    "speichern."));
            QCOMPARE(e.Source(), QStringLiteral("pDataFileParser.SaveFile"));
        }
    }

    void standardExceptionsBecomeNumberedErrors()
    {
        const FwError e = Raised([] {
            try {
                // This is no FwError, so it carries no number of its own. The raise helper turns
                // it into number 7, and callers that catch only FwError get to see it.
                throw std::bad_alloc();
            } catch (...) {
                fwErrRaise(0, QStringLiteral("cuDataFile"), QStringLiteral("BufferRead"));
            }
        });
        QCOMPARE(e.Number(), 7);
        QCOMPARE(e.Source(), QStringLiteral("cuDataFile.BufferRead"));
    }

    void showMessageUsesStyleAndAnswer()
    {
        // The answer has to be queued before the call, because the box is answered while fwMsgBox
        // runs.
        qbxtest::Modal().vMessageAnswers.enqueue(tmfw::IdNo);
        QCOMPARE(fwMsgBox(121, 292, {QStringLiteral("Konto")}), int(tmfw::IdNo));
        const auto calls = qbxtest::Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].sTitle, QStringLiteral("Quillbox!"));
        QCOMPARE(calls[0].sText,
                 QStringLiteral("Möchten Sie den Eintrag 'Konto' wirklich löschen?"));
        // The style reaches the box unchanged, and the title above carries no error number, unlike
        // that of an error report.
        QCOMPARE(calls[0].lStyle, 292);
    }

    void missingFrameworkGives429WithHint_data()
    {
        QTest::addColumn<bool>("fBrokenFile");
        QTest::newRow("no library file") << false;
        QTest::newRow("a file that is no library") << true;
    }

    void missingFrameworkGives429WithHint()
    {
        QFETCH(bool, fBrokenFile);
        QTemporaryDir dir;
        // The file is closed at the end of this block, so its bytes are on disk before the loader
        // tries it. In the other row the folder stays empty, and both must end in the same error.
        if (fBrokenFile) {
            QFile f(dir.filePath(QStringLiteral("libtmfwhl40.so")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a shared object");
        }
        // The search path is static and outlives this test. It is put back right after the call,
        // before the first comparison, since a failed QCOMPARE returns at once and would leave
        // later tests looking in a deleted folder.
        const QStringList vSaved = cuFwInit::LibrarySearchPath();
        cuFwInit::SetLibrarySearchPath({dir.path()});
        const FwError e = Raised([] { cuFwInit().CmpInit(64); });
        cuFwInit::SetLibrarySearchPath(vSaved);

        QCOMPARE(e.Number(), 429);
        QCOMPARE(e.Source(), QStringLiteral("cuFwInit.CmpInit"));
        // The description is checked at its start, at its end and for the default folder; the
        // wording in between is left open.
        QVERIFY(e.Description().startsWith(
            QStringLiteral("Die Komponente 'libtmfwhl40.so' ist nicht korrekt installiert bzw. "
                           "registriert. \r\n\r\n")));
        QVERIFY(e.Description().contains(QStringLiteral("(der Standardordner ist '") +
                                         cuFwInit::DefaultLibraryFolder() + QStringLiteral("')")));
        QVERIFY(e.Description().endsWith(QStringLiteral(" herunterladen.")));

        fuFwCore dlg;
        dlg.SetError(e.Number(), e.Source(), e.Description());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Tessmark Framework Fehler Nr. 429"));
        QVERIFY(dlg.ErrorText().startsWith(
            QStringLiteral("Quelle: cuFwInit.CmpInit\n\nDie Komponente")));
    }

    // The failure window's colours are the palette's: its page and text on a
    // dark theme as on a light one, its links in the link colour.
    void failureWindowTakesThePalettesColours_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("link");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black) << QColor(0, 0, 255);
        QTest::newRow("dark") << QColor(0x1E, 0x1E, 0x1E) << QColor(0xEE, 0xEE, 0xEE)
                              << QColor(0x8A, 0xB4, 0xF8);
    }
    void failureWindowTakesThePalettesColours()
    {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        QFETCH(QColor, link);
        fuFwCore dlg;
        QPalette pal = dlg.palette();
        pal.setColor(QPalette::Base, base);
        pal.setColor(QPalette::Text, text);
        // The window colour differs from the base colour in both rows (EF against white, 30
        // against 1E). A dialog that painted itself with the Window role would therefore fail the
        // background check below.
        pal.setColor(QPalette::Window, base == QColor(Qt::white) ? QColor(0xEF, 0xEF, 0xEF)
                                                                 : QColor(0x30, 0x30, 0x30));
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::Link, link);
        dlg.setPalette(pal);
        // The colour is looked up through the role the dialog uses, so this checks the choice of
        // role as well as the palette set above.
        QCOMPARE(dlg.palette().color(dlg.backgroundRole()), base);
        QCOMPARE(dlg.palette().color(dlg.foregroundRole()), text);
        // A colour written into a label's rich text would win over the palette and stay the same
        // on a dark theme. The check is on the bare word, so any mention of 'color' in a label's
        // text fails, and the text is printed.
        for (QLabel* p : dlg.findChildren<QLabel*>())
            QVERIFY2(!p->text().contains(QStringLiteral("color")), qPrintable(p->text()));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code has to be included below; without it the meta-object is missing at link time.
QBX_TEST_MAIN(TestErrorReporting)
#include "tst_errorreporting.moc"
