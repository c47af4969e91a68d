// The search window against a main window made of plain data: the walk over
// the list, the places it selects, the end of a run, the write-back before a
// step and entries that change between steps.
#include "TestEnv.h"

#include "IFindHost.h"
#include "cuDataFileSections.h"
#include "frmFind.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <optional>

namespace {

// Clicks through searches in real frmFind windows and compares each step with a short text.
// FakeHost stands in for the main window: it holds the list, the entries and the selection, and
// logs each call the search makes. OpenFind ties a window to a host, and Step clicks the button
// once and turns the logged events and the scripted message boxes into a result such as "1:19+4"
// or "end@1". The tests fill the host first, then step, and may change entries or set a pending
// edit in between. The scripted dialogs are shared by all tests, so init() resets them before each
// one.
const QString AllSearched = QStringLiteral("Alle Datensätze wurden durchsucht.");

// A main window reduced to what the search uses. It records what each step
// did: the events in order, the line selected and the place marked.
class FakeHost final : public IFindHost
{
public:
    // Entries by subject line, kept apart from vLines so that a test can make the two disagree, as
    // vanishedEntryIsReported does.
    cuDataFileSections sections;
    QStringList vLines; // the list as displayed
    int lSelected = -1;
    std::optional<QString> sPending; // an edit in the text box not yet written back
    // Counts only while sPending holds an edit; without one WriteBack succeeds whatever this says.
    bool fRefuse = false;            // the pending edit holds what the write-back refuses
    QStringList vEvents;
    int lSelStart = -1;
    int lSelLength = 0;
    // Parent of the search windows. Declared last, so it is destroyed first and takes its windows
    // with it while the entries and the list still exist.
    QWidget owner;

    // vEntries in display order; the collection gets them the other way round
    // so that a walk in collection order would show.
    void Fill(const QList<QPair<QString, QString>>& vEntries)
    {
        // Reverse order for the collection, display order for vLines below: with A, B, C the
        // collection gets C, B, A, so a walk that followed the collection would report the wrong
        // lines.
        for (auto it = vEntries.crbegin(); it != vEntries.crend(); ++it)
            sections.Add(it->first).SetValue(it->second);
        for (const auto& e : vEntries)
            vLines.append(e.first);
        lSelected = 0;
    }
    void Remove(const QString& sName)
    {
        sections.Remove(sName);
        vLines.removeOne(sName);
        lSelected = qMin(lSelected, int(vLines.size()) - 1);
    }
    // As the main window renames: a new entry with the old text, the old one
    // removed, the list sorted again.
    void Rename(const QString& sOld, const QString& sNew)
    {
        // The old text must be read before the old entry is removed in the next line.
        sections.Add(sNew).SetValue(sections.Item(sOld).Value());
        sections.Remove(sOld);
        // The old name has to be in the list: indexOf would give -1 otherwise, which is no valid
        // index.
        vLines[vLines.indexOf(sOld)] = sNew;
        std::sort(vLines.begin(), vLines.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    }

    int ListCount() const override { return int(vLines.size()); }
    QString ListText(int lIndex) const override { return vLines.at(lIndex); }
    void SelectListLine(int lIndex) override
    {
        vEvents.append(QStringLiteral("select %1").arg(lIndex));
        lSelected = lIndex;
        // A newly selected line has no marked place, so the numbers of an earlier hit do not
        // linger.
        lSelStart = -1;
        lSelLength = 0;
    }
    cuDataFileSections& Sections() override { return sections; }
    bool WriteBack() override
    {
        // The refused edit stays in sPending and the entry keeps its old text. The single
        // "refused" event lets Step see whether the search did anything after the refusal.
        if (sPending && fRefuse) {
            vEvents.append(QStringLiteral("refused"));
            return false;
        }
        vEvents.append(QStringLiteral("write"));
        // Writes to the line selected at this moment, so the search has to call this before it
        // selects another line, or the edit would land in the wrong entry. The exchange empties
        // sPending, so one edit is written once.
        if (sPending)
            sections.Item(vLines.at(lSelected)).SetValue(*std::exchange(sPending, std::nullopt));
        return true;
    }
    void SelectText(int lStart, int lLength) override
    {
        vEvents.append(QStringLiteral("text"));
        lSelStart = lStart;
        lSelLength = lLength;
    }
    void ShowHit() override { vEvents.append(QStringLiteral("show")); }
    QWidget* Owner() override { return &owner; }
};

// The window becomes a child of host.owner, so the callers need not delete it, but it must not be
// used once the host is gone. The search text is set after pubInit has connected the window to its
// host.
frmFind* OpenFind(FakeHost& host, const QString& sFind)
{
    auto* pFrm = new frmFind;
    pFrm->pubInit(host);
    pFrm->txtFind->setText(sFind);
    return pFrm;
}

// Clicks the search button once and tells what the step did:
//   "2"      the subject line of line 2 matched; the search window keeps the focus
//   "2:4+3"  line 2 selected, 3 characters from 4 (counted from 0) marked, text box focused
//   "end@0"  the end message; line 0 is then selected
//   "error", "refused", or what went wrong with the order of the calls
QString Step(frmFind& frm, FakeHost& host)
{
    ScriptedModal& modal = qbxtest::Modal();
    // Events and dialog calls of earlier steps are dropped, so what follows describes this click
    // alone. Queued answers are left as they are.
    host.vEvents.clear();
    modal.vCalls.clear();
    frm.cmdSearch->click();

    const QList<ScriptedModal::Call> vBoxes = modal.CallsOf(QStringLiteral("MessageBox"));
    // A refusal must be the whole step: with a further event the log itself is returned, which no
    // expected value equals, so the test shows what happened. value(0) gives an empty string for
    // an empty log.
    if (host.vEvents.value(0) == QLatin1String("refused"))
        return host.vEvents.size() == 1 && vBoxes.isEmpty() ? QStringLiteral("refused")
                                                            : host.vEvents.join(u',');
    // Past this check the log has at least its "write" event, which the calls of last() below rely
    // on.
    if (host.vEvents.value(0) != QLatin1String("write"))
        return QStringLiteral("no write-back first: ") + host.vEvents.join(u',');
    if (vBoxes.size() == 1) {
        const ScriptedModal::Call& box = vBoxes.first();
        // The end message counts only with exact text, title and icon; any other box falls through
        // to "error" or "message: ...", and so fails the comparison.
        if (box.sText == AllSearched && box.sTitle == QLatin1String("Quillbox!") &&
            box.lStyle == tmfw::MbIconInformation)
            return QStringLiteral("end@%1").arg(host.lSelected);
        if (box.lStyle == tmfw::MbIconStop)
            return QStringLiteral("error");
        return QStringLiteral("message: ") + box.sText;
    }
    if (!vBoxes.isEmpty())
        return QStringLiteral("%1 message boxes").arg(vBoxes.size());
    // A hit in the text has to end with the marking and then the showing, in that order. With
    // "write" as the sole event, the index of the last but one is -1, and value() answers with an
    // empty string.
    if (host.vEvents.last() == QLatin1String("show") &&
        host.vEvents.value(host.vEvents.size() - 2) == QLatin1String("text"))
        return QStringLiteral("%1:%2+%3")
            .arg(host.lSelected)
            .arg(host.lSelStart)
            .arg(host.lSelLength);
    // A last event "select" without a marking after it is a hit in the subject line, told by the
    // line number alone.
    if (host.vEvents.last().startsWith(QLatin1String("select")))
        return QString::number(host.lSelected);
    return host.vEvents.join(u',');
}

QStringList Steps(frmFind& frm, FakeHost& host, int nSteps)
{
    QStringList v;
    for (int i = 0; i < nSteps; ++i)
        v.append(Step(frm, host));
    return v;
}

using Entries = QList<QPair<QString, QString>>;

} // namespace

// The macro specializes a Qt template and so has to stand at global scope, outside the unnamed
// namespace that holds the alias. Test columns and QFETCH need the type known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(Entries)

class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void init() { qbxtest::Modal().Reset(); }

    void walk_data()
    {
        QTest::addColumn<Entries>("vEntries");
        QTest::addColumn<QString>("sFind");
        QTest::addColumn<QStringList>("vExpected");

        QTest::newRow("subject before text") << Entries{{"Bankkonto", "bank und BANK"},
                                                        {"Girokonto", "Überweisung an die Bank"},
                                                        {"Zeitung", "nichts"}}
                                             << "bank" << QStringList{"0", "1:19+4", "end@1", "0"};
        // The two units of each line break count as well: "Ab" at 0, "ab" at 4 after CR and LF,
        // "AB" at 9 after another break and the x.
        QTest::newRow("three in one text, then the next entry")
            << Entries{{"Notiz", "Ab\r\nab\r\nxAB"}, {"Zweite", "-ab"}} << "ab"
            << QStringList{"0:0+2", "0:4+2", "0:9+2", "1:1+2", "end@1", "0:0+2"};
        // The next search begins one unit past the start of the last hit, not past its end, so
        // "aaaa" holds "aa" at 0, 1 and 2.
        QTest::newRow("overlapping matches") << Entries{{"A", "aaaa"}, {"B", "x"}} << "AA"
                                             << QStringList{"0:0+2", "0:1+2", "0:2+2", "end@0"};
        QTest::newRow("umlauts without regard to case")
            << Entries{{"Ärger", "nichts"}, {"Brief", "ÄRGER über ärger"}} << "ärger"
            << QStringList{"0", "1:0+5", "1:11+5", "end@1"};
        // Without a hit the selection stays on the line where it was, and the second click makes
        // another full run with its own end message.
        QTest::newRow("found nowhere")
            << Entries{{"A", "eins"}, {"B", "zwei"}} << "drei" << QStringList{"end@0", "end@0"};
        QTest::newRow("match at the very end of the last text")
            << Entries{{"A", "eins"}, {"B", "zwei\r\ndrei"}} << "drei"
            << QStringList{"1:6+4", "end@1"};
    }

    void walk()
    {
        QFETCH(Entries, vEntries);
        QFETCH(QString, sFind);
        QFETCH(QStringList, vExpected);
        FakeHost host;
        host.Fill(vEntries);
        frmFind* pFrm = OpenFind(host, sFind);

        QStringList vGot;
        for (int i = 0; i < vExpected.size(); ++i) {
            vGot.append(Step(*pFrm, host));
            // Results with a colon mark a place in the text. The marked part is cut out of the
            // entry and compared with case folded, so a wrong place is caught independently of the
            // expected numbers.
            if (vGot.last().contains(u':')) {
                const QString& sText = host.sections.Item(host.vLines.at(host.lSelected)).Value();
                QCOMPARE(sText.mid(host.lSelStart, host.lSelLength).toCaseFolded(),
                         sFind.toCaseFolded());
            }
            // The caption follows the run: "&Weitersuchen" after each hit, "&Suchen" again once
            // the end message has come.
            const bool fRunning = !vGot.last().startsWith(QLatin1String("end"));
            QCOMPARE(pFrm->cmdSearch->text(),
                     fRunning ? QStringLiteral("&Weitersuchen") : QStringLiteral("&Suchen"));
        }
        QCOMPARE(vGot, vExpected);
    }

    // Every place in one long text, found step by step, against what
    // QString::indexOf without regard to case finds from one past the last
    // match. Long texts, so that places at every offset of a block are met.
    void placesAsQtFindsThem_data()
    {
        QTest::addColumn<QString>("sText");
        QTest::addColumn<QString>("sFind");

        // The replacements run in order and some overlap: 7, 8 and 9 leave "AAAb", 15 and 16 leave
        // "AAb". The places are thus 0, 9, 16, 23, 31 and 39, with starts at 7, 8 and 15 that
        // break off at a second A; the last place ends the 41 units.
        QString sOffsets(41, u'-');
        for (int lAt : {0, 7, 8, 9, 15, 16, 23, 31, 39})
            sOffsets.replace(lAt, 2, QStringLiteral("Ab"));
        QTest::newRow("every offset") << sOffsets << "aB";
        // The start at 0 fails on the x, the one at 3 matches. The second group begins at 6 + 20 =
        // 26, which puts its match at 29.
        QTest::newRow("two starts in one block, the second matches")
            << QStringLiteral("abxabc") + QString(20, u'-') + QStringLiteral("ABXABC") << "abc";
        QTest::newRow("single unit") << QStringLiteral("üxxxxxxxÜxxxxxxxxüx") << "Ü";
        // Twenty units hold a run of three at each start from 0 to 17, so 18 overlapping places
        // are expected.
        QTest::newRow("overlapping") << QString(20, u'a') << "AAA";
        // The starts from 0 to 26 agree in three units and fail on the fourth. The b at 30
        // completes the search text at 27, and that place also ends the text.
        QTest::newRow("first two units everywhere, no match") << QString(30, u'a') + "b"
                                                              << "aaab";
        QTest::newRow("Kelvin sign and long s")
            << QStringLiteral("..........\u212Ailo, Kilo, Maße, maſſe, KILO") << "kilo";
        // Folding works unit by unit, so the single unit ß does not equal two s, whereas the long
        // s folds to s and matches.
        QTest::newRow("sharp s is not ss")
            << QStringLiteral("..........Maße, MASSE, maſſe, masse") << "MASSE";
        QTest::newRow("final sigma") << QStringLiteral("..........ΟΔΟΣ, οδος, οδος") << "ΟΔΟς";
        QTest::newRow("four variants of theta") << QStringLiteral("..........ϑΘθϴ θθ ΘΘ") << "θθ";
        // Places count UTF-16 units, and each character beyond the basic plane takes two. The
        // first "ab" therefore lies at 15, the second at 23.
        QTest::newRow("surrogates in the text")
            << QStringLiteral("..........a\U00010400b ab \U00010400\U00010428 AB") << "ab";
        // One character, but two units long, so each step must mark a length of 2.
        QTest::newRow("surrogates in the search text")
            << QStringLiteral("..........\U00010400 x \U00010428 \U00010400") << "\U00010428";
        QTest::newRow("match ends the text") << QStringLiteral("xxxxxxxxxxxxxxxEnDe") << "ende";
        // Each line takes five letters and two units of line break: places 0, 7, 14 and 21, the
        // last inside "Zeilen".
        QTest::newRow("line breaks")
            << QStringLiteral("Zeile\r\nzeile\r\nZEILE\r\nZeilen") << "zeile";
    }

    void placesAsQtFindsThem()
    {
        QFETCH(QString, sText);
        QFETCH(QString, sFind);
        QList<int> vExpected;
        // Going on at l + 1 keeps overlapping places in the expected list, the same rule the
        // search follows.
        for (qsizetype l = sText.indexOf(sFind, 0, Qt::CaseInsensitive); l >= 0;
             l = sText.indexOf(sFind, l + 1, Qt::CaseInsensitive))
            vExpected.append(int(l));

        FakeHost host;
        // The subject "#" contains none of the search texts; a hit there would skip the long text.
        host.Fill({{"#", sText}});
        frmFind* pFrm = OpenFind(host, sFind);
        QList<int> vFound;
        // One click more than there are expected places: normally it brings the end message, while
        // a surplus hit lands in vFound and fails the comparison below. The bound also stops a
        // search that would never end.
        for (int i = 0; i <= vExpected.size(); ++i) {
            const QString sStep = Step(*pFrm, host);
            if (sStep.startsWith(QLatin1String("end")))
                break;
            // The start is taken from the host itself, so this line checks the form, the line and
            // the length; the places are judged afterwards in one comparison.
            QCOMPARE(sStep, QStringLiteral("0:%1+%2").arg(host.lSelStart).arg(sFind.size()));
            vFound.append(host.lSelStart);
        }
        QCOMPARE(vFound, vExpected);
    }

    void typingResets()
    {
        FakeHost host;
        host.Fill({{"Bankkonto", ""}, {"Girokonto", "Bank"}});
        frmFind* pFrm = OpenFind(host, QString());
        pFrm->show();
        QTest::keyClicks(pFrm->txtFind, QStringLiteral("bank"));
        QCOMPARE(Steps(*pFrm, host, 2), (QStringList{"0", "1:0+4"}));

        QTest::keyClick(pFrm->txtFind, Qt::Key_Backspace);
        QTest::keyClick(pFrm->txtFind, Qt::Key_K);
        QCOMPARE(pFrm->cmdSearch->text(), QStringLiteral("&Suchen"));
        QCOMPARE(Step(*pFrm, host), QStringLiteral("0"));
    }

    void emptyTextDisablesTheButton()
    {
        FakeHost host;
        host.Fill({{"A", "a"}});
        frmFind* pFrm = OpenFind(host, QString());
        pFrm->show();
        QVERIFY(!pFrm->cmdSearch->isEnabled());

        // Return in the text box works through the default button, so with the button disabled
        // neither the host nor a dialog may be called.
        QTest::keyClick(pFrm->txtFind, Qt::Key_Return);
        QVERIFY(host.vEvents.isEmpty());
        QVERIFY(qbxtest::Modal().vCalls.isEmpty());

        QTest::keyClicks(pFrm->txtFind, QStringLiteral("a"));
        QVERIFY(pFrm->cmdSearch->isEnabled());
        QTest::keyClick(pFrm->txtFind, Qt::Key_Return);
        // Return did one step without the help of Step. The subject "A" matches, so the log ends
        // with selections and has neither "text" nor "show".
        QCOMPARE(host.vEvents, (QStringList{"write", "select 0", "select 0"}));

        QTest::keyClick(pFrm->txtFind, Qt::Key_Backspace);
        QVERIFY(!pFrm->cmdSearch->isEnabled());
        QCOMPARE(pFrm->cmdSearch->text(), QStringLiteral("&Suchen"));
    }

    void writeBackBeforeTheStep()
    {
        FakeHost host;
        host.Fill({{"Alpha", "alt"}, {"Beta", "alt"}});
        host.lSelected = 1;
        host.sPending = QStringLiteral("neu mit Stichwort");
        frmFind* pFrm = OpenFind(host, QStringLiteral("stichwort"));

        QCOMPARE(Step(*pFrm, host), QStringLiteral("1:8+9"));
        QCOMPARE(host.sections.Item(QStringLiteral("Beta")).Value(),
                 QStringLiteral("neu mit Stichwort"));
    }

    void refusedWriteBackEndsTheStep()
    {
        FakeHost host;
        host.Fill({{"Alpha", "alt"}, {"Beta", "alt"}});
        frmFind* pFrm = OpenFind(host, QStringLiteral("alt"));
        QCOMPARE(Step(*pFrm, host), QStringLiteral("0:0+3"));

        host.sPending = QStringLiteral("a[b]");
        host.fRefuse = true;
        QCOMPARE(Step(*pFrm, host), QStringLiteral("refused"));
        // The refusal interrupts the step but not the run, hence the caption for going on.
        QCOMPARE(pFrm->cmdSearch->text(), QStringLiteral("&Weitersuchen"));

        // The run goes on where it stood, not from the top.
        host.sPending.reset();
        QCOMPARE(Step(*pFrm, host), QStringLiteral("1:0+3"));
    }

    void vanishedEntryIsReported()
    {
        FakeHost host;
        host.Fill({{"A", "x"}, {"B", "x"}, {"C", "x"}});
        frmFind* pFrm = OpenFind(host, QStringLiteral("x"));
        QCOMPARE(Step(*pFrm, host), QStringLiteral("0:0+1"));

        host.sections.Remove(QStringLiteral("B")); // the list still names it
        QCOMPARE(Step(*pFrm, host), QStringLiteral("error"));
        // Step empties the call list before it clicks, so the first call is the error box of this
        // very step.
        const QString sReport = qbxtest::Modal().vCalls.first().sText;
        QVERIFY2(sReport.contains(QStringLiteral("Die Sektion 'B' ist nicht vorhanden.")),
                 qPrintable(sReport));
        QVERIFY2(sReport.contains(QStringLiteral("frmFind.cmdSearch")), qPrintable(sReport));
        QCOMPARE(pFrm->cmdSearch->text(), QStringLiteral("&Suchen"));

        // An error ends the run: the next click begins at the top and finds A again instead of
        // going past the gap.
        QCOMPARE(Step(*pFrm, host), QStringLiteral("0:0+1"));
    }

    void entriesChangedBetweenSteps_data()
    {
        QTest::addColumn<int>("nStepsBefore");
        QTest::addColumn<QString>("sChange");
        QTest::addColumn<QStringList>("vAfter");

        // A, B and C each hold "x" once; the steps before the change find
        // them in turn.
        // The place keeps its line number, so C moving up to it is passed over.
        QTest::newRow("an entry before the place deleted")
            << 2 << "delete A" << QStringList{"end@1", "0:0+1"};
        QTest::newRow("the current entry renamed")
            << 2 << "rename B D" << QStringList{"2:0+1", "end@2"};
        QTest::newRow("the list shrank below the place")
            << 3 << "delete B, delete C" << QStringList{"end@0", "0:0+1"};
        QTest::newRow("all but one deleted before the first step")
            << 0 << "delete A, delete B" << QStringList{"0:0+1", "end@0"};
    }

    void entriesChangedBetweenSteps()
    {
        QFETCH(int, nStepsBefore);
        QFETCH(QString, sChange);
        QFETCH(QStringList, vAfter);
        FakeHost host;
        host.Fill({{"A", "x"}, {"B", "x"}, {"C", "x"}});
        frmFind* pFrm = OpenFind(host, QStringLiteral("x"));
        QStringList vBefore;
        for (int i = 0; i < nStepsBefore; ++i)
            vBefore.append(QStringLiteral("%1:0+1").arg(i));
        // Each step before the change finds one entry, so the place is known to lie in line
        // nStepsBefore - 1.
        QCOMPARE(Steps(*pFrm, host, nStepsBefore), vBefore);

        for (const QString& sOne : sChange.split(QStringLiteral(", "))) {
            const QStringList v = sOne.split(u' ');
            if (v[0] == QLatin1String("delete"))
                host.Remove(v[1]);
            else
                host.Rename(v[1], v[2]);
        }
        QCOMPARE(Steps(*pFrm, host, int(vAfter.size())), vAfter);
    }

    void severalWindowsKeepTheirOwnPlace()
    {
        FakeHost host;
        host.Fill({{"A", "x y"}, {"B", "y x"}});
        frmFind* pX = OpenFind(host, QStringLiteral("x"));
        frmFind* pY = OpenFind(host, QStringLiteral("y"));
        // The steps alternate on purpose. Each window moves the shared selection, so a window that
        // took its place from the host would jump; x goes from 0:0 to 1:2 and y from 0:2 to 1:0.
        QCOMPARE(Step(*pX, host), QStringLiteral("0:0+1"));
        QCOMPARE(Step(*pY, host), QStringLiteral("0:2+1"));
        QCOMPARE(Step(*pX, host), QStringLiteral("1:2+1"));
        QCOMPARE(Step(*pY, host), QStringLiteral("1:0+1"));
    }

    void theWindow()
    {
        FakeHost host;
        host.Fill({{"A", "x"}});
        // A guarded pointer, because the window deletes itself at the end of the test and this
        // must be noticed without touching it.
        QPointer<frmFind> pFrm = OpenFind(host, QString());
        pFrm->show();
        QVERIFY(QTest::qWaitForWindowExposed(pFrm));

        QCOMPARE(pFrm->parentWidget(), &host.owner);
        QVERIFY(!pFrm->isModal());
        QCOMPARE(pFrm->windowTitle(), QStringLiteral("Suchen"));
        QCOMPARE(pFrm->Label1->text(), QStringLiteral("Suchen nach"));
        QCOMPARE(pFrm->cmdSearch->text(), QStringLiteral("&Suchen"));
        QCOMPARE(pFrm->cmdCancel->text(), QStringLiteral("&Abbrechen"));
        QVERIFY(pFrm->cmdSearch->isDefault());
        QVERIFY(
            !(pFrm->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        // 3840 x 1425 twips at the screen's logical resolution, not resizable.
        const qreal dpi = pFrm->screen()->logicalDotsPerInch();
        // A twip is 1/1440 inch: at 96 dots per inch this makes 256 x 95 pixels.
        QCOMPARE(pFrm->size(), QSize(qRound(3840 * dpi / 1440), qRound(1425 * dpi / 1440)));
        QCOMPARE(pFrm->minimumSize(), pFrm->maximumSize());

        // Nothing cut off, also with the longer caption.
        for (QWidget* w :
             {static_cast<QWidget*>(pFrm->Label1), static_cast<QWidget*>(pFrm->txtFind),
              static_cast<QWidget*>(pFrm->cmdSearch), static_cast<QWidget*>(pFrm->cmdCancel)})
            QVERIFY2(pFrm->rect().contains(w->geometry()), qPrintable(w->objectName()));
        QVERIFY(pFrm->Label1->sizeHint().width() <= pFrm->Label1->width());
        // The longer caption is set by hand, so both buttons are measured in their widest state
        // without running a search.
        pFrm->cmdSearch->setText(QStringLiteral("&Weitersuchen"));
        for (QPushButton* b : {pFrm->cmdSearch, pFrm->cmdCancel})
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));

        QCOMPARE(pFrm->txtFind->nextInFocusChain(), pFrm->cmdSearch);
        QCOMPARE(pFrm->cmdSearch->nextInFocusChain(), pFrm->cmdCancel);

        // Esc is not bound to "Abbrechen"; "Abbrechen" closes and unloads.
        QTest::keyClick(pFrm->txtFind, Qt::Key_Escape);
        QVERIFY(pFrm->isVisible());
        pFrm->cmdCancel->click();
        // Waits with the event loop running, since the window need not be gone as soon as the
        // click returns.
        QTRY_VERIFY(pFrm.isNull());
    }
};

QBX_TEST_MAIN(TestFind)
#include "tst_find.moc"
