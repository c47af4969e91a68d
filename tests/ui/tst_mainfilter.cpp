// The quick filter above the subject list, typed into with real key events:
// which lines it shows, the keys that enter and leave it, and the entry
// commands on a filtered list.
#include "MainWindowFixture.h"

#include "cuFilterEdit.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

using namespace uitest;

namespace {

const Entries Notes = {{"Bankkonto", "IBAN DE00 1234\r\nSparkasse"},
                       {"Arzt", "Dienstag 9 Uhr\r\nPraxis Dr. Bank"},
                       {"Einkauf", "Brot, Milch"},
                       {QStringLiteral("Ärger"), QStringLiteral("Nachbar, laut")},
                       {"Zugang Sparkasse", "PIN 4711"}};

} // namespace

class TestMainFilter : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    frmMain& OpenShown()
    {
        f.OpenPlain(Notes);
        if (!f.ShowActive())
            qFatal("the window does not become active");
        return f.W();
    }

    // Strg+F from the list, then the text typed key by key.
    void Filter(const QString& sText)
    {
        f.W().lstSections->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(f.W().lstSections, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(f.W().txtFilter, sText);
    }

    QString SelectedLine() const
    {
        const int i = f.Selected();
        return i < 0 ? QString() : f.W().lstSections->List(i);
    }

private slots:
    void cleanup() { f.Release(); }

    // Every word in the subject or the text, letter case ignored; the
    // German order stays.
    void shownLines_data()
    {
        QTest::addColumn<QString>("sTyped");
        QTest::addColumn<QStringList>("vLines");
        QTest::newRow("subject") << "konto" << QStringList{"Bankkonto"};
        QTest::newRow("subject or text, order kept") << "bank" << QStringList{"Arzt", "Bankkonto"};
        QTest::newRow("every word, each anywhere")
            << "sparkasse PIN" << QStringList{"Zugang Sparkasse"};
        QTest::newRow("a word in the second line of a text") << "praxis" << QStringList{"Arzt"};
        QTest::newRow("umlaut in other case")
            << QStringLiteral("ÄRG") << QStringList{QStringLiteral("Ärger")};
        QTest::newRow("no hit") << "Steuer" << QStringList{};
        QTest::newRow("blanks only show all")
            << "   "
            << QStringList{QStringLiteral("Ärger"), "Arzt", "Bankkonto", "Einkauf",
                           "Zugang Sparkasse"};
    }
    void shownLines()
    {
        QFETCH(QString, sTyped);
        QFETCH(QStringList, vLines);
        OpenShown();
        Filter(sTyped);
        QCOMPARE(f.Lines(), vLines);
        // While typing, the focus stays in the field.
        QCOMPARE(QApplication::focusWidget(), f.W().txtFilter);
        // The filter only reads.
        QVERIFY(!f.W().Changed());
        QCOMPARE(f.Sections().Count(), Notes.size());
    }

    // Backspace widens the filter again; the lines are those of the shorter text.
    void backspaceWidens()
    {
        OpenShown();
        Filter(QStringLiteral("sparkasse pin"));
        QCOMPARE(f.Lines(), QStringList{"Zugang Sparkasse"});
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(f.W().txtFilter, Qt::Key_Backspace);
        QCOMPARE(f.Lines(), (QStringList{"Bankkonto", "Zugang Sparkasse"}));
        QTest::keyClicks(f.W().txtFilter, QStringLiteral(" iban"));
        QCOMPARE(f.Lines(), QStringList{"Bankkonto"});
    }

    // Down and Enter go to the first hit in the list, Esc empties the field
    // and goes back to the list with every line.
    void keysLeavingTheField_data()
    {
        QTest::addColumn<int>("eKey");
        QTest::addColumn<QString>("sSelected");
        QTest::addColumn<int>("lLines");
        QTest::addColumn<QString>("sNext");
        QTest::newRow("Down") << int(Qt::Key_Down) << "Arzt" << 2 << "Bankkonto";
        QTest::newRow("Enter") << int(Qt::Key_Return) << "Arzt" << 2 << "Bankkonto";
        QTest::newRow("Esc") << int(Qt::Key_Escape) << "Bankkonto" << 5 << "Einkauf";
    }
    void keysLeavingTheField()
    {
        QFETCH(int, eKey);
        QFETCH(QString, sSelected);
        QFETCH(int, lLines);
        QFETCH(QString, sNext);
        OpenShown();
        f.W().lstSections->SetListIndex(2); // Bankkonto, shown under "bank" too
        Filter(QStringLiteral("bank"));
        QCOMPARE(SelectedLine(), QStringLiteral("Bankkonto"));
        QTest::keyClick(f.W().txtFilter, Qt::Key(eKey));
        QCOMPARE(QApplication::focusWidget(), f.W().lstSections);
        QCOMPARE(SelectedLine(), sSelected);
        QCOMPARE(f.Lines().size(), lLines);
        QCOMPARE(f.W().txtFilter->text().isEmpty(), eKey == Qt::Key_Escape);
        QCOMPARE(f.Box(), BoxOf(sSelected));
        // The list goes on from there with the keyboard.
        QTest::keyClick(f.W().lstSections, Qt::Key_Down);
        QCOMPARE(SelectedLine(), sNext);
    }

    // The filter selected the first hit already: a click on it keeps the list,
    // as a click on any line does, and Enter goes into its text, so typing
    // then lands in that note.
    void clickOnTheFirstHit()
    {
        OpenShown();
        QTest::mouseClick(f.W().txtFilter, Qt::LeftButton);
        QTest::keyClicks(f.W().txtFilter, QStringLiteral("pin"));
        QCOMPARE(f.Lines(), QStringList{"Zugang Sparkasse"});
        QCOMPARE(SelectedLine(), QStringLiteral("Zugang Sparkasse"));
        const QRect line = f.W().lstSections->visualRect(f.W().lstSections->model()->index(0, 0));
        QTest::mouseClick(f.W().lstSections->viewport(), Qt::LeftButton, {}, line.center());
        QCOMPARE(QApplication::focusWidget(), f.W().lstSections);
        QCOMPARE(SelectedLine(), QStringLiteral("Zugang Sparkasse"));
        QTest::keyClick(f.W().lstSections, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.W().Text1);
        f.Type(QStringLiteral(", PUK 1"));
        QTest::keyClick(f.W().Text1, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(f.Sections().Item(QStringLiteral("Zugang Sparkasse")).Value(),
                 QStringLiteral("PIN 4711, PUK 1"));
    }

    // The entry shown is hidden by the filter: the first hit takes its place
    // and the text typed before went into its own entry.
    void hiddenEntryIsWrittenBack()
    {
        OpenShown();
        f.W().lstSections->SetListIndex(3); // Einkauf
        f.W().Text1->setFocus();
        f.Type(QStringLiteral(", Eier"));
        Filter(QStringLiteral("bank"));
        QCOMPARE(f.Sections().Item(QStringLiteral("Einkauf")).Value(),
                 QStringLiteral("Brot, Milch, Eier"));
        QCOMPARE(SelectedLine(), QStringLiteral("Arzt"));
        QCOMPARE(f.Box(), QStringLiteral("Dienstag 9 Uhr\nPraxis Dr. Bank"));
        QCOMPARE(QApplication::focusWidget(), f.W().txtFilter);
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
    }

    // No hit: nothing selected, the text box empty and closed to typing;
    // the commands that need an entry do nothing, a new entry still works.
    void noHit()
    {
        OpenShown();
        Filter(QStringLiteral("Steuer"));
        QCOMPARE(f.Lines(), QStringList{});
        QCOMPARE(f.Selected(), -1);
        QCOMPARE(f.Box(), QString());
        QVERIFY(f.W().Text1->isReadOnly());
        f.W().Text1->setFocus();
        QTest::keyClicks(f.W().Text1, QStringLiteral("weg"));
        QCOMPARE(f.Box(), QString());
        Modal().vCalls.clear();
        QTest::keyClick(f.W().Text1, Qt::Key_F2);
        QTest::keyClick(f.W().Text1, Qt::Key_Delete, Qt::ControlModifier);
        f.W().txtFilter->setFocus();
        QVERIFY(Modal().vCalls.isEmpty());
        QVERIFY(!f.W().Changed());

        Modal().vInputAnswers.enqueue(QStringLiteral("Steuer 2026"));
        QTest::keyClick(f.W().txtFilter, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.Lines(), QStringList{"Steuer 2026"});
        QCOMPARE(SelectedLine(), QStringLiteral("Steuer 2026"));
        QVERIFY(!f.W().Text1->isReadOnly());
        QTest::keyClicks(f.W().Text1, QStringLiteral("Belege"));
        QTest::keyClick(f.W().Text1, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.W().txtFilter);
        QCOMPARE(f.Sections().Item(QStringLiteral("Steuer 2026")).Value(),
                 QStringLiteral("Belege"));
    }

    // A new entry that does not match is shown and selected among the hits.
    void newEntryNotMatching()
    {
        OpenShown();
        Filter(QStringLiteral("bank"));
        Modal().vInputAnswers.enqueue(QStringLiteral("Zahnarzt"));
        QTest::keyClick(f.W().txtFilter, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.Lines(), (QStringList{"Arzt", "Bankkonto", "Zahnarzt"}));
        QCOMPARE(SelectedLine(), QStringLiteral("Zahnarzt"));
        QCOMPARE(QApplication::focusWidget(), f.W().Text1);
        QVERIFY(f.Sections().Exists(QStringLiteral("Zahnarzt")));
        // The next letter typed into the filter filters afresh.
        QTest::keyClick(f.W().Text1, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(f.W().txtFilter, Qt::Key_End);
        QTest::keyClicks(f.W().txtFilter, QStringLiteral("k"));
        QCOMPARE(f.Lines(), QStringList{"Bankkonto"});
    }

    // A renamed entry stays shown and selected, also when its new subject
    // no longer matches.
    void renameOnFilteredList()
    {
        OpenShown();
        Filter(QStringLiteral("bank"));
        QTest::keyClick(f.W().txtFilter, Qt::Key_Down);
        QCOMPARE(SelectedLine(), QStringLiteral("Arzt"));
        Modal().vInputAnswers.enqueue(QStringLiteral("Hausarzt"));
        QTest::keyClick(f.W().lstSections, Qt::Key_F2);
        QCOMPARE(f.Lines(), (QStringList{"Bankkonto", "Hausarzt"}));
        QCOMPARE(SelectedLine(), QStringLiteral("Hausarzt"));
        QCOMPARE(f.Sections().Item(QStringLiteral("Hausarzt")).Value(),
                 QStringLiteral("Dienstag 9 Uhr\r\nPraxis Dr. Bank"));
        QVERIFY(!f.Sections().Exists(QStringLiteral("Arzt")));
    }

    // Deleting works on the lines shown: the line above is selected next,
    // the last line shown may go while other entries remain, the very last
    // entry of the data still may not.
    void deleteOnFilteredList()
    {
        OpenShown();
        Filter(QStringLiteral("bank"));
        QTest::keyClick(f.W().txtFilter, Qt::Key_Down);
        QTest::keyClick(f.W().lstSections, Qt::Key_Down);
        QCOMPARE(SelectedLine(), QStringLiteral("Bankkonto"));
        Modal().vMessageAnswers.enqueue(tmfw::IdYes);
        QTest::keyClick(f.W().lstSections, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.Lines(), QStringList{"Arzt"});
        QCOMPARE(SelectedLine(), QStringLiteral("Arzt"));
        Modal().vMessageAnswers.enqueue(tmfw::IdYes);
        QTest::keyClick(f.W().lstSections, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.Lines(), QStringList{});
        QCOMPARE(f.Box(), QString());
        QCOMPARE(f.Sections().Count(), 3);
        QCOMPARE(f.Messages(), (QStringList{f.Msg(121, {"Bankkonto"}), f.Msg(121, {"Arzt"})}));

        // Esc shows the rest, one of them selected.
        f.W().txtFilter->setFocus();
        QTest::keyClick(f.W().txtFilter, Qt::Key_Escape);
        QCOMPARE(f.Lines(), (QStringList{QStringLiteral("Ärger"), "Einkauf", "Zugang Sparkasse"}));
        QCOMPARE(SelectedLine(), QStringLiteral("Ärger"));
        QCOMPARE(f.Box(), QStringLiteral("Nachbar, laut"));
        QVERIFY(!f.W().Text1->isReadOnly());
    }

    void lastEntryOfTheDataStays()
    {
        f.OpenPlain({{"Eins", "a"}});
        QVERIFY(f.ShowActive());
        Filter(QStringLiteral("eins"));
        QTest::keyClick(f.W().txtFilter, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.Messages(), QStringList{f.Msg(131)});
        QCOMPARE(f.Sections().Count(), 1);
    }

    // Opening other data ends the filter typed for the old.
    void otherDataEndFilter()
    {
        OpenShown();
        Filter(QStringLiteral("bank"));
        f.W().FillList();
        QVERIFY(f.W().txtFilter->text().isEmpty());
        QCOMPARE(f.Lines().size(), Notes.size());
        QCOMPARE(f.Selected(), 0);
    }

private:
    static QString BoxOf(const QString& sSubject)
    {
        for (const auto& [sName, sValue] : Notes)
            if (sName == sSubject)
                return frmMain::BoxText(sValue);
        return QString();
    }
};

QBX_TEST_MAIN(TestMainFilter)
#include "tst_mainfilter.moc"
