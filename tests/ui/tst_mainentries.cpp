// The entry commands of the main window: new entry, change of subject line
// and delete, with their messages and the list kept in step.
#include "MainWindowFixture.h"
#include "mLineEnds.h"

#include <QAction>
#include <QtTest>

using namespace uitest;

// Runs the new, rename and delete commands through their actions and checks what they leave
// behind. A test opens a small plain-text file, queues the answers for the input and message
// boxes, and then triggers the command, which takes the answers while it runs. Afterwards it
// compares the recorded boxes, the list lines, the stored entries, the text box and the window
// title. The list is sorted while the stored entries keep the file's order, so an index into one
// does not fit the other.
class TestMainEntries : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    // Takes the default of each input box recorded, in the order shown. The length of the result
    // is therefore the number of boxes, and one comparison checks both how often the box came back
    // and what it proposed.
    static QStringList InputDefaults()
    {
        QStringList v;
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("InputBox")))
            v << c.vData.value(QStringLiteral("sDefault")).toString();
        return v;
    }
    // Gives the names in the order the entries are stored, which is file order. f.Lines() gives
    // the sorted list instead.
    static QStringList Names(const cuDataFileSections& sections)
    {
        QStringList v;
        for (const cuDataFileSection& e : sections)
            v << e.Name();
        return v;
    }

private slots:
    // Qt Test calls this after every data row, also after a failed one, so that no window or file
    // is carried into the next row.
    void cleanup() { f.Release(); }

    // The input box comes back after a duplicate (with the old default) and
    // after brackets (with the corrected text); an empty answer ends it.
    void newEntry_data()
    {
        QTest::addColumn<QStringList>("vAnswers");
        QTest::addColumn<QStringList>("vMessages");
        // One default per box expected, so each row needs at least one, also when nothing is
        // added. An empty sAdded means that the file must stay as it was.
        QTest::addColumn<QStringList>("vDefaults");
        QTest::addColumn<QString>("sAdded");
        // For a duplicate in other case the message names the subject as typed ('KONTO'), not as
        // listed ('Konto'). The blank before the line break belongs to the text compared.
        const QString s116 = QStringLiteral("Es gibt bereits einen Betreff namens 'KONTO'. \r\nDer "
                                            "Betreff muss eindeutig sein.");
        const QString s133 = QStringLiteral("Sie können keine eckigen Klammern verwenden. Diese "
                                            "Zeichen sind reserviert. Bitte korrigieren Sie Ihre "
                                            "Eingabe entsprechend.");
        QTest::newRow("plain") << QStringList{"Neu"} << QStringList{} << QStringList{""} << "Neu";
        QTest::newRow("umlaut sorts with its letter")
            << QStringList{QStringLiteral("Ärger")} << QStringList{} << QStringList{""}
            << QStringLiteral("Ärger");
        // A duplicate is not offered again: the second box has the default of the first, here the
        // empty one. The empty second answer then ends the command.
        QTest::newRow("duplicate in other case, then cancelled")
            << QStringList{"KONTO", ""} << QStringList{s116} << QStringList{"", ""} << "";
        QTest::newRow("duplicate, then another")
            << QStringList{"KONTO", "Konto 2"} << QStringList{s116} << QStringList{"", ""}
            << "Konto 2";
        QTest::newRow("brackets") << QStringList{"[Neu]", "{Neu}"} << QStringList{s133}
                                  << QStringList{"", "{Neu}"} << "{Neu}";
        // No answer queued stands for a cancelled box, while the next row answers with an empty
        // text. Both show the box once, without a message, and add nothing.
        QTest::newRow("cancelled") << QStringList{} << QStringList{} << QStringList{""} << "";
        QTest::newRow("empty") << QStringList{""} << QStringList{} << QStringList{""} << "";
        // Pasted: a line break would split the entry line in the file.
        const QString sMended = QStringLiteral(" Zeilenumbrüche und Steuerzeichen wurden durch "
                                               "Leerzeichen ersetzt.");
        // The pair \r\n becomes one blank, not two: "Neu1\r\nNeu2" comes back as "Neu1 Neu2". The
        // second answer accepts that proposal.
        QTest::newRow("line break")
            << QStringList{"Neu1\r\nNeu2", "Neu1 Neu2"}
            << QStringList{QStringLiteral("Die Betreffzeile darf keinen Zeilenumbruch enthalten.") +
                           sMended}
            << QStringList{"", "Neu1 Neu2"} << "Neu1 Neu2";
        // The escape character becomes a blank and the bracket a brace, so "A\x1b[31m" turns into
        // "A {31m". Both corrections are reported in a single message, and the bracket message of
        // its own does not appear.
        QTest::newRow("escape sequence and bracket")
            << QStringList{"A\x1b[31m", "A {31m"}
            << QStringList{QStringLiteral("Die Betreffzeile darf keine Steuerzeichen enthalten.") +
                           sMended +
                           QStringLiteral(" Eckige Klammern wurden durch geschweifte ersetzt.")}
            << QStringList{"", "A {31m"} << "A {31m";
        // Inside a subject a tab is kept, although it is a control character. In a subject of
        // nothing but blanks it counts as a blank, as the row "blanks only" shows.
        QTest::newRow("tab stays")
            << QStringList{"A\tB"} << QStringList{} << QStringList{""} << "A\tB";
        // Invisible in the list: blanks at the ends go, blanks alone are no subject.
        const QString sTrimmed =
            QStringLiteral("Leerzeichen am Anfang und am Ende der Betreffzeile wurden entfernt.");
        // The no-break space U+00A0 is removed at the end like an ordinary blank.
        QTest::newRow("blanks at the ends")
            << QStringList{QStringLiteral(" Neu\u00a0"), "Neu"} << QStringList{sTrimmed}
            << QStringList{"", "Neu"} << "Neu";
        QTest::newRow("blanks only, then cancelled")
            << QStringList{"  \t", ""}
            << QStringList{QStringLiteral("Die Betreffzeile darf nicht nur aus Leerzeichen "
                                          "bestehen.")}
            << QStringList{"", ""} << "";
        // Three boxes: "Konto " is trimmed and proposed as "Konto"; that answer is a duplicate, so
        // the box returns with the default it had, "Konto"; the empty answer ends it. Trimming is
        // thus reported before the search for duplicates.
        QTest::newRow("blank at the end of a duplicate")
            << QStringList{"Konto ", "Konto", ""}
            << QStringList{sTrimmed,
                           QStringLiteral("Es gibt bereits einen Betreff namens 'Konto'. \r\nDer "
                                          "Betreff muss eindeutig sein.")}
            << QStringList{"", "Konto", "Konto"} << "";
        // The line break first becomes a blank, which then stands at the end and is removed. The
        // message names both steps, the trimming in a shorter wording than sTrimmed.
        QTest::newRow("line break at the end")
            << QStringList{"Neu\n", "Neu"}
            << QStringList{QStringLiteral("Die Betreffzeile darf keinen Zeilenumbruch enthalten.") +
                           sMended +
                           QStringLiteral(" Leerzeichen am Anfang und am Ende wurden entfernt.")}
            << QStringList{"", "Neu"} << "Neu";
    }
    void newEntry()
    {
        QFETCH(QStringList, vAnswers);
        QFETCH(QStringList, vMessages);
        QFETCH(QStringList, vDefaults);
        QFETCH(QString, sAdded);
        // The entries are not in sorted order here, so the list lines expected below also show
        // that the list sorts them.
        f.OpenPlain({{"Konto", "k"}, {"Bank", "b"}, {"Zahlen", "z"}});
        for (const QString& s : vAnswers)
            Modal().vInputAnswers.enqueue(s);
        f.W().mEdit_New->trigger();

        QCOMPARE(f.Messages(), vMessages);
        QCOMPARE(InputDefaults(), vDefaults);
        // first() needs a recorded box. The comparison of the defaults above ensures one, because
        // every row expects at least one default.
        const auto vInputs = Modal().CallsOf(QStringLiteral("InputBox"));
        QCOMPARE(vInputs.first().sText, f.Msg(132));
        QCOMPARE(vInputs.first().sTitle, qbx::AppTitle);
        if (sAdded.isEmpty()) {
            QCOMPARE(f.Lines(), (QStringList{"Bank", "Konto", "Zahlen"}));
            QCOMPARE(f.Sections().Count(), 3);
            QCOMPARE(f.W().windowTitle(), f.Caption(false));
            return;
        }
        QStringList vExpected{"Bank", "Konto", "Zahlen", sAdded};
        std::sort(vExpected.begin(), vExpected.end(), qbx::SubjectLess);
        QCOMPARE(f.Lines(), vExpected);
        QCOMPARE(f.Selected(), vExpected.indexOf(sAdded));
        QCOMPARE(f.Sections().Item(sAdded).Value(), QString());
        QCOMPARE(f.Box(), QString());
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
    }

    // Every row renames "konto" in the file that changeSubject() opens. vListed is the sorted list
    // afterwards, and fChanged tells whether the title must show unsaved changes.
    void changeSubject_data()
    {
        QTest::addColumn<QStringList>("vAnswers");
        QTest::addColumn<QStringList>("vMessages");
        QTest::addColumn<QStringList>("vListed");
        QTest::addColumn<QString>("sSelected");
        QTest::addColumn<bool>("fChanged");
        // An entry is no duplicate of itself, so a change of case passes without a message and
        // still counts as a change. The same text, in the next row, does not.
        QTest::newRow("case only") << QStringList{"Konto"} << QStringList{}
                                   << QStringList{"Bank", "Konto", "Zahlen"} << "Konto" << true;
        QTest::newRow("same text") << QStringList{"konto"} << QStringList{}
                                   << QStringList{"Bank", "konto", "Zahlen"} << "konto" << false;
        QTest::newRow("cancelled") << QStringList{} << QStringList{}
                                   << QStringList{"Bank", "konto", "Zahlen"} << "konto" << false;
        // Only one answer is queued. If the box comes back after the refusal, it finds none and
        // counts as cancelled, and the entry keeps its name.
        QTest::newRow("to an existing subject")
            << QStringList{"BANK"}
            << QStringList{QStringLiteral(
                   "Es gibt bereits einen Betreff namens 'BANK'. \r\nDer Betreff muss eindeutig "
                   "sein.")}
            << QStringList{"Bank", "konto", "Zahlen"} << "konto" << false;
        QTest::newRow("new subject moves in the list")
            << QStringList{QStringLiteral("Ärger")} << QStringList{}
            << QStringList{QStringLiteral("Ärger"), "Bank", "Zahlen"} << QStringLiteral("Ärger")
            << true;
        QTest::newRow("line break corrected")
            << QStringList{"Neu1\nNeu2", "Neu1 Neu2"}
            << QStringList{QStringLiteral("Die Betreffzeile darf keinen Zeilenumbruch enthalten. "
                                          "Zeilenumbrüche und Steuerzeichen wurden durch "
                                          "Leerzeichen ersetzt.")}
            << QStringList{"Bank", "Neu1 Neu2", "Zahlen"} << "Neu1 Neu2" << true;
        QTest::newRow("brackets corrected")
            << QStringList{"[x]", "{x}"}
            << QStringList{QStringLiteral(
                   "Sie können keine eckigen Klammern verwenden. Diese Zeichen sind reserviert. "
                   "Bitte korrigieren Sie Ihre Eingabe entsprechend.")}
            << QStringList{"{x}", "Bank", "Zahlen"} << "{x}" << true;
    }
    // A new or renamed subject that only looks like another one (a combining
    // umlaut for a precomposed one, a blank at the end) is refused with the
    // one in the list named; an entry may take another spelling of itself.
    void lookAlikeSubjects_data()
    {
        QTest::addColumn<QString>("sCommand"); // "new" or the subject renamed
        QTest::addColumn<QString>("sAnswer");
        QTest::addColumn<QString>("sMessage");
        QTest::addColumn<QStringList>("vNames"); // the entries afterwards, in file order
        // Both spellings look the same, but the first has one character where the second has an A
        // followed by the combining U+0308. QString compares them as different, so vNames also
        // shows which spelling was stored.
        const QString sAerger = QStringLiteral("\u00c4rger");
        const QString sDecomposed = QStringLiteral("A\u0308rger");
        const auto dup = [](const QString& s) {
            return QStringLiteral("Es gibt bereits einen Betreff namens '%1'. \r\nDer Betreff "
                                  "muss eindeutig sein.")
                .arg(s);
        };
        QTest::newRow("new, combining umlaut")
            << "new" << sDecomposed << dup(sAerger) << QStringList{sAerger, "Bank"};
        QTest::newRow("new, combining umlaut in capitals")
            << "new" << QStringLiteral("A\u0308RGER") << dup(sAerger)
            << QStringList{sAerger, "Bank"};
        // The angstrom sign stands for an A with a ring, not with two dots, so it is no look-alike
        // of the entry in the list. It is stored as typed, not replaced by its equivalent letter
        // U+00C5.
        QTest::newRow("new, angstrom sign")
            << "new" << QStringLiteral("\u212bsa") << QString()
            << QStringList{sAerger, "Bank", QStringLiteral("\u212bsa")};
        QTest::newRow("rename onto a look-alike")
            << "Bank" << sDecomposed << dup(sAerger) << QStringList{sAerger, "Bank"};
        // No message, as the only look-alike is the entry itself. Unlike a mere change of case,
        // this spelling counts as a new subject for the order: the entry moves from the front to
        // the end.
        QTest::newRow("rename to another spelling of itself")
            << sAerger << sDecomposed << QString() << QStringList{"Bank", sDecomposed};
    }
    void lookAlikeSubjects()
    {
        QFETCH(QString, sCommand);
        QFETCH(QString, sAnswer);
        QFETCH(QString, sMessage);
        QFETCH(QStringList, vNames);
        f.OpenPlain({{QStringLiteral("\u00c4rger"), "a"}, {"Bank", "b"}});
        Modal().vInputAnswers.enqueue(sAnswer);
        if (sCommand == QLatin1String("new")) {
            // A refused subject brings the box back, and this empty answer ends it.
            Modal().vInputAnswers.enqueue(QString());
            f.W().mEdit_New->trigger();
        } else {
            // SetListIndex() takes a line of the sorted list, so the subject is looked up in
            // f.Lines() and not in the order of the file.
            f.W().lstSections->SetListIndex(f.Lines().indexOf(sCommand));
            f.W().mEdit_EditSubject->trigger();
        }
        QCOMPARE(f.Messages(), sMessage.isEmpty() ? QStringList{} : QStringList{sMessage});
        QCOMPARE(Names(f.Sections()), vNames);
        QCOMPARE(f.W().windowTitle(), f.Caption(sMessage.isEmpty()));
    }

    // The entry keeps its text, also text typed just before the command.
    void changeSubject()
    {
        QFETCH(QStringList, vAnswers);
        QFETCH(QStringList, vMessages);
        QFETCH(QStringList, vListed);
        QFETCH(QString, sSelected);
        QFETCH(bool, fChanged);
        f.OpenPlain({{"konto", "Kontotext"}, {"Bank", "b"}, {"Zahlen", "z"}});
        f.W().lstSections->SetListIndex(1);
        QCOMPARE(f.Box(), QStringLiteral("Kontotext"));
        for (const QString& s : vAnswers)
            Modal().vInputAnswers.enqueue(s);
        f.W().mEdit_EditSubject->trigger();

        const auto vInputs = Modal().CallsOf(QStringLiteral("InputBox"));
        QCOMPARE(vInputs.first().sText, f.Msg(128) + QStringLiteral("\r\n") + f.Msg(129));
        QCOMPARE(vInputs.first().vData.value(QStringLiteral("sDefault")).toString(), "konto");
        QCOMPARE(f.Messages(), vMessages);
        QCOMPARE(f.Lines(), vListed);
        QCOMPARE(f.Lines().at(f.Selected()), sSelected);
        QCOMPARE(f.Box(), QStringLiteral("Kontotext"));
        // The name is compared as well as the text: finding an entry by its subject does not yet
        // prove that the new spelling was stored.
        QCOMPARE(f.Sections().Item(sSelected).Name(), sSelected);
        QCOMPARE(f.Sections().Item(sSelected).Value(), QStringLiteral("Kontotext"));
        QCOMPARE(f.Sections().Count(), 3);
        QCOMPARE(f.W().windowTitle(), f.Caption(fChanged));
    }

    // After a subject line the keys go on in the entry's text. The hint a new
    // data file's first entry holds gives way to them; any other text, also
    // the hint once changed, keeps what it holds.
    void typingAfterSubject_data()
    {
        QTest::addColumn<QString>("sText");
        QTest::addColumn<QString>("sAfter");
        // The text box holds plain \n line ends, so the message is converted before it is compared
        // with the box. OpenPlain() and the stored value below need the file's form, hence the
        // conversion back.
        const QString sHint = qbx::EntryTextToLf(f.Msg(127));
        QTest::newRow("hint of a new file") << sHint << QStringLiteral("Milch");
        QTest::newRow("hint with typing")
            << sHint + QStringLiteral("x") << QStringLiteral("Milch") + sHint + QStringLiteral("x");
        // Only the complete hint gives way. The row relies on the hint being longer than 20
        // characters, as left(20) would otherwise return all of it.
        QTest::newRow("part of the hint")
            << sHint.left(20) << QStringLiteral("Milch") + sHint.left(20);
        QTest::newRow("other text")
            << QStringLiteral("Kontotext") << QStringLiteral("MilchKontotext");
        QTest::newRow("empty") << QString() << QStringLiteral("Milch");
    }
    void typingAfterSubject()
    {
        QFETCH(QString, sText);
        QFETCH(QString, sAfter);
        // Both kinds of rename are tried, the change of case and the new subject, each on a
        // freshly opened file with the same text.
        for (const bool fSameKey : {false, true}) {
            f.OpenPlain({{"Neuer Eintrag", qbx::EntryTextFromLf(sText)}});
            QCOMPARE(f.Box(), sText);
            Modal().vInputAnswers.enqueue(fSameKey ? QStringLiteral("NEUER EINTRAG")
                                                   : QStringLiteral("Einkauf"));
            f.W().mEdit_EditSubject->trigger();
            // No click or cursor key comes before the typing. The command itself must leave the
            // cursor at the start of the text, which is why "Milch" lands in front of "Kontotext".
            QTest::keyClicks(f.W().Text1, QStringLiteral("Milch"));
            QCOMPARE(f.Box(), sAfter);
            f.W().mFile_Save->trigger();
            QCOMPARE(
                f.Sections()
                    .Item(fSameKey ? QStringLiteral("NEUER EINTRAG") : QStringLiteral("Einkauf"))
                    .Value(),
                qbx::EntryTextFromLf(sAfter));
        }
    }

    // A change of case keeps the entry's place in the file; a new subject
    // goes to the end. Saving writes the new subject line.
    void changeSubjectIsSaved()
    {
        f.OpenPlain({{"konto", "k"}, {"Bank", "b"}});
        f.W().lstSections->SetListIndex(1);
        // This text is not saved when the rename starts. The command has to take it over from the
        // box, or the file would end up with "k" alone.
        f.Type(QStringLiteral(" getippt"));
        Modal().vInputAnswers.enqueue(QStringLiteral("Konto"));
        f.W().mEdit_EditSubject->trigger();
        QCOMPARE(Names(f.Sections()), (QStringList{"Konto", "Bank"}));

        f.W().lstSections->SetListIndex(0);
        Modal().vInputAnswers.enqueue(QStringLiteral("Geld"));
        f.W().mEdit_EditSubject->trigger();
        QCOMPARE(Names(f.Sections()), (QStringList{"Konto", "Geld"}));

        f.W().mFile_Save->trigger();
        // Compared byte by byte: \r\n line ends, an empty line between the entries, and no line
        // end after the last text.
        QCOMPARE(ReadBytes(f.DataPath()), QByteArray("[Konto]\r\nk getippt\r\n\r\n[Geld]\r\nb"));
    }

    // Deleting selects the line above, or the new first line; the last
    // entry cannot be deleted.
    void deleteEntry_data()
    {
        QTest::addColumn<QStringList>("vNames");
        QTest::addColumn<int>("lIndex");
        // The answer to the question, or 0 where none is queued because the box only informs. The
        // line selected afterwards is the one above the deleted line, but at least 0: 2 gives 1, 1
        // gives 0, 0 stays 0.
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<QStringList>("vListed");
        QTest::addColumn<int>("lSelected");
        const QStringList abc{"A", "B", "C"};
        QTest::newRow("first") << abc << 0 << int(tmfw::IdYes) << QStringList{"B", "C"} << 0;
        QTest::newRow("middle") << abc << 1 << int(tmfw::IdYes) << QStringList{"A", "C"} << 0;
        QTest::newRow("last") << abc << 2 << int(tmfw::IdYes) << QStringList{"A", "B"} << 1;
        QTest::newRow("answered no") << abc << 1 << int(tmfw::IdNo) << abc << 1;
        QTest::newRow("only entry") << QStringList{"A"} << 0 << 0 << QStringList{"A"} << 0;
    }
    void deleteEntry()
    {
        QFETCH(QStringList, vNames);
        QFETCH(int, lIndex);
        QFETCH(int, lAnswer);
        QFETCH(QStringList, vListed);
        QFETCH(int, lSelected);
        // Each text is its name in lower case, so the text box alone tells which entry is shown
        // after the deletion.
        Entries v;
        for (const QString& s : vNames)
            v.append({s, s.toLower()});
        f.OpenPlain(v);
        f.W().lstSections->SetListIndex(lIndex);
        if (lAnswer)
            Modal().vMessageAnswers.enqueue(lAnswer);
        f.W().mEdit_DeleteSubject->trigger();

        const auto vBoxes = Modal().CallsOf(QStringLiteral("MessageBox"));
        QCOMPARE(vBoxes.size(), 1);
        // The only entry gets a message instead of the question, and everything must stay as it
        // was.
        if (vNames.size() == 1) {
            QCOMPARE(vBoxes.first().sText, f.Msg(131));
            QCOMPARE(vBoxes.first().lStyle, 48);
        } else {
            QCOMPARE(vBoxes.first().sText, f.Msg(121, {vNames.at(lIndex)}));
            QCOMPARE(vBoxes.first().lStyle, 292);
        }
        QCOMPARE(f.Lines(), vListed);
        QCOMPARE(f.Sections().Count(), vListed.size());
        QCOMPARE(f.Selected(), lSelected);
        QCOMPARE(f.Box(), vListed.at(lSelected).toLower());
        // The title shows a change exactly when the list differs from the original names, so
        // "answered no" and "only entry" must leave it unmarked.
        QCOMPARE(f.W().windowTitle(), f.Caption(vListed != vNames));
    }

    // The list's pop-up items run the same commands.
    void popUpItemsRunTheCommands()
    {
        // No line is selected between the steps, so each command relies on the selection the one
        // before left: "C" is added and selected, renamed to "D", and then deleted as "D".
        f.OpenPlain({{"A", "a"}, {"B", "b"}});
        Modal().vInputAnswers.enqueue(QStringLiteral("C"));
        f.W().cList_New->trigger();
        Modal().vInputAnswers.enqueue(QStringLiteral("D"));
        f.W().cList_EditSubject->trigger();
        QCOMPARE(f.Lines(), (QStringList{"A", "B", "D"}));
        Modal().vMessageAnswers.enqueue(tmfw::IdYes);
        f.W().cList_DeleteSubject->trigger();
        QCOMPARE(f.Lines(), (QStringList{"A", "B"}));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the .moc file has to be included after
// it; without it the meta-object code would be missing at link time.
QBX_TEST_MAIN(TestMainEntries)
#include "tst_mainentries.moc"
