// The text form: what the reader makes of a text, what GetText writes, and
// that the two give back every entry exactly, with and without the separator
// lines of the plain-text form.
#include "DataStoreTestUtil.h"

#include "cuDataFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dstest;

namespace {

using Entries = QList<QPair<QString, QString>>;

// Flattens the sections to name and value pairs in iteration order, so that one QCOMPARE checks
// spelling, text and order together.
Entries EntriesOf(const cuDataFileSections& s)
{
    Entries v;
    for (const cuDataFileSection& e : s)
        v.append({e.Name(), e.Value()});
    return v;
}

// Adds the entries in list order, which is the order GetText is then expected to write them in.
void Fill(cuDataFile& df, const Entries& v)
{
    for (const auto& [sName, sValue] : v)
        df.Sections().Add(sName).SetValue(sValue);
}

} // namespace

// QTest keeps column values in a QVariant, so the type must be declared as a metatype, and at
// global scope. The alias also hides the comma of the pair type, which the macro would take for a
// second argument.
Q_DECLARE_METATYPE(Entries)

class TestDataFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // An lError of 0 stands for a read that succeeds. In rows with an error the header and entries
    // are mere fillers, since reading() returns before it compares them.
    void reading_data()
    {
        QTest::addColumn<QString>("sText");
        QTest::addColumn<bool>("fPlainForm");
        QTest::addColumn<int>("lError");
        QTest::addColumn<QString>("sHeader");
        QTest::addColumn<Entries>("entries");

        const Entries none;
        // The entry line needs no line break after it; its text is then empty.
        QTest::newRow("single entry line")
            << "[Konto]" << false << 0 << "" << Entries{{"Konto", ""}};
        QTest::newRow("single text line") << "Konto" << false << 1156 << "" << none;
        QTest::newRow("empty") << "" << false << 1157 << "" << none;
        QTest::newRow("spaces only") << "     " << false << 1157 << "" << none;
        // Line breaks count as content here: the result is 1156, as for text without an entry
        // line, and not the 1157 that an empty text or bare spaces give.
        QTest::newRow("empty lines only") << "\r\n\r\n" << false << 1156 << "" << none;
        QTest::newRow("no entry line") << "Kopf\r\nText" << true << 1156 << "" << none;
        // Subjects are compared without regard to case, so "[a]" collides with "[A]" although
        // another entry stands between them.
        QTest::newRow("subject twice")
            << "[A]\r\n1\r\n[B]\r\n[a]\r\n3" << false << 1166 << "" << none;
        // The mark is refused even though an entry follows on the same line. The next row shows
        // that its case does not matter.
        QTest::newRow("envelope mark") << "****TMCNF****[A]" << false << 1161 << "" << none;
        QTest::newRow("envelope mark lower case")
            << "****tmcnf****\r\n[A]" << true << 1161 << "" << none;
        // Spaces before the bracket are skipped and those after it are dropped, but spaces between
        // the brackets belong to the name.
        QTest::newRow("spaces inside brackets stay, rest is the first text line")
            << "   [ Konto ] Rest\r\nx" << false << 0 << "" << Entries{{" Konto ", "Rest\r\nx"}};
        QTest::newRow("text after the subject, plain form")
            << "[Bank] PIN 1234\r\nKonto" << true << 0 << ""
            << Entries{{"Bank", "PIN 1234\r\nKonto"}};
        QTest::newRow("text after the subject on the last line")
            << "[A]\r\n1\r\n[B]   zwei  " << false << 0 << "" << Entries{{"A", "1"}, {"B", "zwei"}};
        // The empty line is taken as the separator, so A is "x" and not "x\r\n".
        QTest::newRow("text after the subject before an empty text")
            << "[A] x\r\n\r\n[B]" << true << 0 << "" << Entries{{"A", "x"}, {"B", ""}};
        QTest::newRow("lone CR is a line break of the plain form")
            << "[Eins]\rtext\r[Zwei]\rtext2" << true << 0 << ""
            << Entries{{"Eins", "text"}, {"Zwei", "text2"}};
        // With no CR LF pair anywhere in the text, each lone CR or LF ends a line. The lines of an
        // entry are joined again with CR LF, so "1\n2" comes back as "1\r\n2".
        QTest::newRow("CR and LF mixed in the plain form")
            << "Kopf\r\r[A]\r1\n2\r\r[B]\n3" << true << 0 << "Kopf"
            << Entries{{"A", "1\r\n2"}, {"B", "3"}};
        // The counterpart to the row before: as soon as the text holds CR LF, that alone breaks
        // lines, and the CR in "a\rb" stays part of the value.
        QTest::newRow("lone CR beside CR LF is a character of the plain form")
            << "[A]\r\na\rb\r\n\r\n[B]" << true << 0 << "" << Entries{{"A", "a\rb"}, {"B", ""}};
        QTest::newRow("bracket later in line is text")
            << "[A]\r\nx [Konto]\r\n [B]" << false << 0 << ""
            << Entries{{"A", "x [Konto]"}, {"B", ""}};
        // The value starts right after the CR LF of the entry line; the empty line that follows
        // it, the indentation and the breaks at the end all belong to the value.
        QTest::newRow("text lines kept as they stand")
            << "[A]\r\n\r\n  eingerückt  \r\n\tTab\r\n\r\n"
            << false << 0 << "" << Entries{{"A", "\r\n  eingerückt  \r\n\tTab\r\n\r\n"}};
        QTest::newRow("spaces at start and end of the text kept")
            << "  [A]\r\n  x  " << false << 0 << "" << Entries{{"A", "  x  "}};
        // Each header line is trimmed on its own, while the empty line between two header lines
        // stays.
        QTest::newRow("header stripped, leading empty lines dropped")
            << "\r\n  Kopf  \r\n\r\n Zeile 2\r\n[A]\r\n1" << false << 0 << "Kopf\r\n\r\nZeile 2"
            << Entries{{"A", "1"}};
        QTest::newRow("lone CR and LF are characters of the body")
            << "[A]\r\na\rb\nc" << false << 0 << "" << Entries{{"A", "a\rb\nc"}};
        QTest::newRow("lone LF is a line break of the plain form")
            << "Kopf\n\n[A]\nx\n\n[B]\ny" << true << 0 << "Kopf" << Entries{{"A", "x"}, {"B", "y"}};
        // After "1" come two empty lines: one is dropped as the separator, the other leaves
        // "1\r\n". The last "\r\n" stays with C, because no entry line follows it.
        QTest::newRow("plain form drops one separator before an entry line")
            << "[A]\r\n1\r\n\r\n\r\n[B]\r\n\r\n[C]\r\n\r\n"
            << true << 0 << "" << Entries{{"A", "1\r\n"}, {"B", ""}, {"C", "\r\n"}};
        QTest::newRow("plain form without separators loses nothing")
            << "[A]\r\n1\r\n[B]\r\n2" << true << 0 << "" << Entries{{"A", "1"}, {"B", "2"}};
        // The same kind of text in the body form: nothing is taken for a separator, so the empty
        // line shows up as the "\r\n" at the end of A.
        QTest::newRow("body keeps the empty line before an entry line")
            << "[A]\r\n1\r\n\r\n[B]\r\n2" << false << 0 << ""
            << Entries{{"A", "1\r\n"}, {"B", "2"}};
        // A bracket without its closing partner opens no entry, and neither does one behind a tab;
        // only spaces may stand before it.
        QTest::newRow("brackets inside lines are text")
            << "[A]\r\nx [y]\r\n[ohne Ende\r\n\t[Tab]\r\n  [B] z\r\nq" << false << 0 << ""
            << Entries{{"A", "x [y]\r\n[ohne Ende\r\n\t[Tab]"}, {"B", "z\r\nq"}};
        QTest::newRow("text after the bracket is the first text line")
            << "[Bank] PIN 1234\r\nKonto" << false << 0 << "" << Entries{{"Bank", "PIN 1234\r\nKonto"}};
        // Written back, "[B] z" would be an entry line of its own: it is one.
        QTest::newRow("an entry line after the bracket is an entry")
            << "[A][B] z\r\nq" << false << 0 << "" << Entries{{"A", ""}, {"B", "z\r\nq"}};
        // In the body form a lone CR or LF does not start a new line, so "[B]" and "[C]" stand in
        // the middle of a line and remain text of A.
        QTest::newRow("entry line only after CR LF")
            << "[A]\r\nx\r[B]\r\ny\n[C]" << false << 0 << "" << Entries{{"A", "x\r[B]\r\ny\n[C]"}};
        QTest::newRow("trailing empty lines stay")
            << "[A]\r\nx\r\n\r\n\r\n[B]\r\n\r\n"
            << false << 0 << "" << Entries{{"A", "x\r\n\r\n"}, {"B", "\r\n"}};
        // A line of nothing but spaces is a separator too, and it is dropped whole.
        QTest::newRow("separator of spaces") << "[A]\r\n   \r\n[B]\r\n1\r\n  \r\n[C]" << true << 0
                                             << "" << Entries{{"A", ""}, {"B", "1"}, {"C", ""}};
        // The mark must go before the first line is looked at, or the bracket would no longer open
        // that line.
        QTest::newRow("byte-order mark")
            << QStringLiteral("\uFEFF[A]\r\nx") << true << 0 << "" << Entries{{"A", "x"}};
    }
    void reading()
    {
        QFETCH(QString, sText);
        QFETCH(bool, fPlainForm);
        QFETCH(int, lError);
        QFETCH(QString, sHeader);
        QFETCH(Entries, entries);

        cuDataFile df;
        // Set only so that the messages that quote the file name can be checked; the text itself
        // comes from sText.
        df.SetFileName(QStringLiteral("/tmp/x.txt"));
        // Despite its name the flag also decides how a text is read, so it has to be set before
        // BufferRead.
        df.SetOnSaveInsertCR(fPlainForm);
        const auto e = ErrorOf([&] { df.BufferRead(sText); });
        if (lError) {
            QVERIFY(e);
            QCOMPARE(e->Number(), lError);
            QVERIFY(e->Source().contains(QStringLiteral("cuDataFile.BufferRead")));
            if (lError == 1157 || lError == 1156)
                QVERIFY(e->Description().contains(QStringLiteral("'/tmp/x.txt'")));
            return;
        }
        // On success e holds nothing, so the conditional keeps the message argument from
        // dereferencing it.
        QVERIFY2(!e, e ? qPrintable(e->Description()) : "");
        QCOMPARE(df.Header(), sHeader);
        QCOMPARE(EntriesOf(df.Sections()), entries);
    }

    // Entries are added while the text is parsed: A and B are in when "[a]" collides with A, and
    // "[C]" is never reached. A caller must therefore not take a filled section list as proof that
    // the read succeeded.
    void failedReadKeepsWhatWasReadBefore()
    {
        cuDataFile df;
        const auto e = ErrorOf([&] { df.BufferRead(QStringLiteral("[A]\r\n[B]\r\n[a]\r\n[C]")); });
        QVERIFY(e);
        QCOMPARE(e->Description(),
                 QStringLiteral("Eine Sektion namens 'a' ist bereits vorhanden."));
        QVERIFY(e->Source().contains(QStringLiteral("cuDataFile.ArraySections")));
        QCOMPARE(EntriesOf(df.Sections()), (Entries{{"A", ""}, {"B", ""}}));
    }

    void textFormAsWritten_data()
    {
        QTest::addColumn<QString>("sHeader");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("fSeparate");
        QTest::addColumn<QString>("sText");

        const Entries bank{{"Bank", "Termin am Montag\r\nKarte 2"}, {"Notiz", ""}};
        // An entry line gets its CR LF even when the text is empty, hence the break at the end
        // after "[Notiz]". After the last text nothing is added.
        QTest::newRow("entries") << "" << bank << false
                                 << "[Bank]\r\nTermin am Montag\r\nKarte 2\r\n[Notiz]\r\n";
        // The separator goes between entries only. The first CR LF after "1" ends the line, the
        // second makes the empty line, and none follows "2".
        QTest::newRow("separated")
            << "" << Entries{{"A", "1"}, {"B", "2"}} << true << "[A]\r\n1\r\n\r\n[B]\r\n2";
        QTest::newRow("header") << "Kopf" << Entries{{"A", "1"}} << false << "Kopf\r\n[A]\r\n1";
        QTest::newRow("header separated")
            << "Kopf" << Entries{{"A", "1"}} << true << "Kopf\r\n\r\n[A]\r\n1";
        // Without an entry after it the header gets neither a line break nor a separator, even
        // with the flag set.
        QTest::newRow("header alone") << "Kopf" << Entries{} << true << "Kopf";
        QTest::newRow("nothing") << "" << Entries{} << false << "";
    }
    void textFormAsWritten()
    {
        QFETCH(QString, sHeader);
        QFETCH(Entries, entries);
        QFETCH(bool, fSeparate);
        QFETCH(QString, sText);
        cuDataFile df;
        df.SetHeader(sHeader);
        df.SetOnSaveInsertCR(fSeparate);
        Fill(df, entries);
        QCOMPARE(df.GetText(), sText);
    }

    // Whatever the entries hold (but entry lines), writing and reading gives
    // them back exactly, also when repeated.
    void roundTripIsExact_data()
    {
        QTest::addColumn<bool>("fSeparate");
        QTest::newRow("body") << false;
        QTest::newRow("plain form") << true;
    }
    void roundTripIsExact()
    {
        QFETCH(bool, fSeparate);
        // The values probe what the separator rule could damage. "   " looks like a separator
        // itself, but in the plain form an empty line is written after it, and only that one is
        // dropped. "Ende\r\n" stands last, where no separator is written and none may be removed.
        const Entries entries{
            {"Leer", ""},
            {"Eine Leerzeile", "\r\n"},
            {" Leerzeichen ", "  vorne\r\nhinten  \r\n   "},
            {"Umlaute", QStringLiteral("Ärger über Öl, Straße, 5 €\r\n\r\n\tEingerückt")},
            {"Leerzeilen davor und danach", "\r\n\r\nText\r\n\r\n"},
            {"Nur Leerzeichen", "   "},
            {"Wagenrücklauf", "a\rb"},
            {QStringLiteral("Zeichen außerhalb 16 Bit 😀"), QStringLiteral("𝄞 Noten\r\n")},
            {"Letzter", "Ende\r\n"},
        };
        cuDataFile df;
        df.SetHeader(QStringLiteral("Kopfzeile\r\n\r\nZweite"));
        df.SetOnSaveInsertCR(fSeparate);
        Fill(df, entries);
        const QString sFirst = df.GetText();
        QString sText = sFirst;
        // Each round reads the text the round before wrote, so a line gained or lost per pass
        // would show against sFirst.
        for (int i = 0; i < 3; ++i) {
            cuDataFile back;
            // Reader and writer must use the same form. Read as a body, the separators of the
            // plain form would become part of the texts.
            back.SetOnSaveInsertCR(fSeparate);
            back.BufferRead(sText);
            QCOMPARE(back.Header(), df.Header());
            QCOMPARE(EntriesOf(back.Sections()), entries);
            sText = back.GetText();
            QCOMPARE(sText, sFirst);
        }
    }

    void fileReadDecodesAndRefuses_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("lError");
        QTest::addColumn<Entries>("entries");

        QTest::newRow("utf-8") << QByteArray("[\xc3\x84rger]\r\n5 \xe2\x82\xac") << 0
                               << Entries{{QStringLiteral("Ärger"), QStringLiteral("5 €")}};
        // The byte C4 followed by "r" is not valid UTF-8, so the content is decoded as
        // Windows-1252, where 80 is the euro sign. The literal is split before "e" because a hex
        // escape would otherwise swallow that letter as another digit.
        QTest::newRow("windows-1252")
            << QByteArray("[\xc4rger]\r\n5 \x80, Stra\xdf"
                          "e")
            << 0 << Entries{{QStringLiteral("Ärger"), QStringLiteral("5 €, Straße")}};
        // The LF at the very end comes back as "\r\n" in B: it is followed by no entry line and so
        // is no separator. The empty line before "[B]" is one and goes.
        QTest::newRow("utf-8 with BOM and LF")
            << QByteArray("\xEF\xBB\xBF[A]\n\xc3\xb6\n\n[B]\nx\n") << 0
            << Entries{{"A", QStringLiteral("ö")}, {"B", "x\r\n"}};
        QTest::newRow("empty file") << QByteArray() << 1157 << Entries{};
        // The envelope is recognised behind 1224 other bytes as well as at the very start, which
        // the next row covers. Both give the number that the text mark gives in BufferRead.
        QTest::newRow("data file with header")
            << QByteArray(1224, '#') + QByteArray("\x89QBXENV\x01") + QByteArray(80, 'x') << 1161
            << Entries{};
        QTest::newRow("bare envelope")
            << QByteArray("\x89QBXENV\x01") + QByteArray(80, '[') << 1161 << Entries{};
    }
    void fileReadDecodesAndRefuses()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, lError);
        QFETCH(Entries, entries);
        const QString sPath = m_dir.filePath(QStringLiteral("import.txt"));
        QVERIFY(WriteBytes(sPath, content));
        cuDataFile df;
        // The plain form is needed for the row with bare LF, whose line ends would otherwise count
        // as characters.
        df.SetOnSaveInsertCR(true);
        const auto e = ErrorOf([&] { df.FileRead(sPath); });
        // Checked before the branch on lError, because the document takes over the path even when
        // the read fails.
        QCOMPARE(df.FileName(), sPath);
        if (lError) {
            QVERIFY(e);
            QCOMPARE(e->Number(), lError);
            QVERIFY(e->Source().contains(QStringLiteral("cuDataFile.FileRead")));
            return;
        }
        QVERIFY2(!e, e ? qPrintable(e->Description()) : "");
        QCOMPARE(EntriesOf(df.Sections()), entries);
    }

    void fileReadOfMissingFile()
    {
        const QString sPath = m_dir.filePath(QStringLiteral("fehlt.txt"));
        cuDataFile df;
        df.SetFileName(sPath);
        // An empty argument makes FileRead fall back on the name set before; the message below
        // must then quote that path.
        const auto e = ErrorOf([&] { df.FileRead(QString()); });
        QVERIFY(e);
        QCOMPARE(e->Number(), 1153);
        QCOMPARE(e->Description(),
                 QStringLiteral("Die Datei '%1' ist nicht vorhanden.").arg(sPath));
        QCOMPARE(df.FileName(), sPath);
        // A folder is no file either, and is named as what it is.
        const auto eFolder = ErrorOf([&] { df.FileRead(m_dir.path()); });
        QVERIFY(eFolder);
        // QCOMPARE wants the same type on both sides, hence the cast.
        QCOMPARE(eFolder->Number(), int(tmfw::ErrPathFileAccess));
        QVERIFY2(eFolder->Description().contains(QStringLiteral("ist ein Ordner")),
                 qPrintable(eFolder->Description()));
    }

    void lettingEventsRunDuringARead()
    {
        int nCalls = 0;
        // The callback is shared by all cuDataFile objects and refers to a local counter. It has
        // to be cleared again before this function ends, or a later read would call into a dead
        // variable.
        cuDataFile::SetDoEvents([&nCalls] { ++nCalls; });
        QString sText;
        // With 1000 entries, a call at every hundredth makes 10. The upper bound of 20 leaves room
        // for the few calls before the parse, yet would catch a call per entry.
        for (int i = 0; i < 1000; ++i)
            sText += QStringLiteral("[E%1]\r\nText\r\n").arg(i);
        cuDataFile df;
        df.BufferRead(sText);
        cuDataFile::SetDoEvents({});
        QCOMPARE(df.Sections().Count(), 1000);
        // Every hundredth entry and the steps before the parse.
        QVERIFY2(nCalls >= 10 && nCalls <= 20, qPrintable(QString::number(nCalls)));
    }

    // Reading the bytes straight from UTF-8 gives exactly what reading the
    // decoded text gives: the same entries and header text, or the same
    // error, in both forms.
    void utf8ReadEqualsTextRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fPlainForm");
        // Every case is run in both forms by the loop below, so 15 cases make 30 rows. They
        // include bytes that are not UTF-8, and subjects that differ only in the case of an
        // umlaut, which both ways of reading must treat alike.
        const QList<QPair<const char*, QByteArray>> vCases = {
            {"entries and header", "Kopf \r\n\r\n[ Bank ] Rest\r\nTermin\r\n  eingerückt\r\n[Leer]"},
            {"umlauts and euro", "[\xc3\x84rger]\r\n\xc3\x96l, Stra\xc3\x9f" "e, 5 \xe2\x82\xac"},
            {"byte-order mark", "\xef\xbb\xbf[A]\r\n1"},
            {"two byte-order marks", "\xef\xbb\xbf\xef\xbb\xbf[A]\r\n1"},
            {"four byte-order marks before a header", "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbfKopf\r\n\r\n[a]\r\nb"},
            {"mark at the start of a text", "[A]\r\n\xef\xbb\xbfText"},
            {"windows-1252", "[Gr\xfc\xdf" "e]\r\nAnsi \x80 \x9f"},
            {"lone LF", "[A]\nZeile\n\n[B]\nx"},
            {"lone CR", "[A]\r\nx\ry\r\n[B]\r"},
            {"separator lines", "[A]\r\n1\r\n\r\n[B]\r\n2\r\n  \r\n[C]"},
            {"envelope mark", "****tMcNf****\r\n[A]"},
            {"spaces only", "   "},
            {"no entry line", "nur Text"},
            {"subject twice", "[\xc3\x84rger]\r\n[\xc3\xa4rger]"},
            {"bracket inside a line", "[A]\r\nx [B] y\r\n [C]z"},
        };
        for (const auto& [szName, bytes] : vCases) {
            QTest::addRow("%s, body", szName) << bytes << false;
            QTest::addRow("%s, plain form", szName) << bytes << true;
        }
    }
    void utf8ReadEqualsTextRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fPlainForm);
        cuDataFile viaText;
        cuDataFile viaBytes;
        viaText.SetOnSaveInsertCR(fPlainForm);
        viaBytes.SetOnSaveInsertCR(fPlainForm);
        // DecodeText sets the standard: whatever it makes of the bytes, Windows-1252 included,
        // BufferReadUtf8 must arrive at the same result by itself.
        const QString sText = St().DecodeText(bytes);
        const auto eText = ErrorOf([&] { viaText.BufferRead(sText); });
        const auto eBytes = ErrorOf([&] { viaBytes.BufferReadUtf8(bytes); });
        // Makes sure that both reads failed or both succeeded, so that testing eText alone is
        // enough before eBytes is dereferenced.
        QCOMPARE(bool(eBytes), bool(eText));
        if (eText) {
            QCOMPARE(eBytes->Number(), eText->Number());
            QCOMPARE(eBytes->Description(), eText->Description());
            return;
        }
        QCOMPARE(EntriesOf(viaBytes.Sections()), EntriesOf(viaText.Sections()));
        QCOMPARE(viaBytes.Header(), viaText.Header());
        // Two empty results would also be equal; this makes sure that something was read.
        QVERIFY(viaBytes.Sections().Count() > 0);
    }

    // The messages are there in a fresh document, before anything was read. The values in the list
    // replace the placeholders of the message in order.
    void privateServiceKnowsItsMessages()
    {
        cuDataFile df;
        QCOMPARE(df.ErrorService().MessageText(1163),
                 QStringLiteral("Checksummenprüffehler. Die Datei konnte nicht korrekt "
                                "entschlüsselt werden. Prüfen Sie das Kennwort und beachten Sie, "
                                "dass Groß- und Kleinschreibung unterschieden wird."));
        QCOMPARE(df.ErrorService().MessageText(1155, {QStringLiteral("X")}),
                 QStringLiteral("Die Sektion 'X' ist leer."));
        QCOMPARE(df.ErrorService().MessageText(1158, {QStringLiteral("Y")}),
                 QStringLiteral("Ausnahmefehler: Die Datei kann nicht gespeichert werden. Die "
                                "erste Zeile darf nicht die Zeichenfolge 'Y' enthalten."));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included here, after the class.
QBX_TEST_MAIN(TestDataFile)
#include "tst_datafile.moc"
