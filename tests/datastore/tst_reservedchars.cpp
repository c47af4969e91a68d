// The reserved characters of subject lines and texts: which ones, and what
// replaces them.
#include "DataStoreTestUtil.h"

#include "cuDataFileSections.h"
#include "mReservedChars.h"

#include <QtTest>

// The tests build on each other: lookAlike() checks SubjectsLookAlike against fixed pairs, and the
// two tests after it take that function as the reference for what LookAlikeSubject must find among
// many entries. When lookAlike() fails, the results of those two say little.
class TestReservedChars : public QObject
{
    Q_OBJECT

private slots:
    void check_data()
    {
        QTest::addColumn<QString>("sText");
        QTest::addColumn<bool>("fReserved");
        QTest::addColumn<QString>("sReplaced");
        QTest::newRow("plain") << "Konto" << false << "Konto";
        QTest::newRow("empty") << "" << false << "";
        // Braces are not reserved themselves, which is why they can replace the brackets. The
        // replacement cannot be undone: "a[b]" and "a{b}" both end as "a{b}".
        QTest::newRow("braces stay") << "a{b}" << false << "a{b}";
        QTest::newRow("both") << "a[b]" << true << "a{b}";
        QTest::newRow("open only") << "[Konto" << true << "{Konto";
        QTest::newRow("close only") << "Konto]" << true << "Konto}";
        // Brackets are replaced one for one on every line, and the line breaks stay as they are.
        QTest::newRow("several lines") << "x\r\n[y]\r\n]]" << true << "x\r\n{y}\r\n}}";
    }
    void check()
    {
        QFETCH(QString, sText);
        QFETCH(bool, fReserved);
        QFETCH(QString, sReplaced);
        QCOMPARE(qbx::HasReservedChars(sText), fReserved);
        QCOMPARE(qbx::ReplaceReservedChars(sText), sReplaced);
        // Holds for the rows without brackets too: replacing must never leave or bring in a
        // reserved character.
        QVERIFY(!qbx::HasReservedChars(qbx::ReplaceReservedChars(sText)));
    }

    // The one rule for subject lines, for the window, quillbox-cli and the
    // import; and what the window offers instead.
    void subjectRule_data()
    {
        using qbx::eSubjectFault;
        QTest::addColumn<QString>("sSubject");
        QTest::addColumn<int>("eFault");
        QTest::addColumn<QString>("sMended");
        QTest::newRow("plain") << "Konto" << int(eSubjectFault::None) << "Konto";
        // A tab between other characters is no fault, although it is a control character by its
        // code.
        QTest::newRow("inner spaces and tab stay")
            << "a \tb" << int(eSubjectFault::None) << "a \tb";
        // Only the blanks at the ends go; the tab inside stays in the mended subject.
        QTest::newRow("blanks at both ends")
            << " a\tb " << int(eSubjectFault::OuterBlanks) << "a\tb";
        QTest::newRow("no-break space at the start")
            << QStringLiteral("\u00a0Bank") << int(eSubjectFault::OuterBlanks) << "Bank";
        // U+200B is not white space to QChar::isSpace, so QString::trimmed alone would leave it in
        // place.
        QTest::newRow("zero-width space at the end")
            << QStringLiteral("Bank\u200b") << int(eSubjectFault::OuterBlanks) << "Bank";
        QTest::newRow("ideographic space at the end")
            << QStringLiteral("Bank\u3000") << int(eSubjectFault::OuterBlanks) << "Bank";
        // Blanks alone are a fault of their own, apart from Empty. Mending leaves nothing, so
        // there is no subject to offer.
        QTest::newRow("blanks only") << "   " << int(eSubjectFault::BlankOnly) << "";
        QTest::newRow("tab only") << "\t" << int(eSubjectFault::BlankOnly) << "";
        QTest::newRow("no-break and zero-width spaces only")
            << QStringLiteral("\u00a0\u200b\u2007") << int(eSubjectFault::BlankOnly) << "";
        QTest::newRow("umlauts") << QStringLiteral("Ärger €") << int(eSubjectFault::None)
                                 << QStringLiteral("Ärger €");
        QTest::newRow("empty") << "" << int(eSubjectFault::Empty) << "";
        // The pair CR LF becomes one blank, not two, so all three kinds of line end give the same
        // mended subject.
        QTest::newRow("CR LF") << "Neu1\r\nNeu2" << int(eSubjectFault::LineBreak) << "Neu1 Neu2";
        QTest::newRow("LF") << "Neu1\nNeu2" << int(eSubjectFault::LineBreak) << "Neu1 Neu2";
        QTest::newRow("CR") << "Neu1\rNeu2" << int(eSubjectFault::LineBreak) << "Neu1 Neu2";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b")
                                        << int(eSubjectFault::LineBreak) << "a b";
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b")
                                             << int(eSubjectFault::LineBreak) << "a b";
        QTest::newRow("escape") << "a\x1b(0" << int(eSubjectFault::ControlChar) << "a (0";
        // The text is put together from QChar(0) because a plain C string would end at the NUL and
        // the test would see only "a".
        QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                             << int(eSubjectFault::ControlChar) << "a b";
        // A control character is mended to a blank, but at the end no blank may remain, so the
        // result is "a" and not "a ".
        QTest::newRow("DEL") << "a\x7f" << int(eSubjectFault::ControlChar) << "a";
        // A line feed at the end is white space as well, yet it must be reported as a line break
        // and not as an outer blank.
        QTest::newRow("line break at the end") << "Bank\n"
                                               << int(eSubjectFault::LineBreak) << "Bank";
        QTest::newRow("C1 control") << QStringLiteral("a\u009bb") << int(eSubjectFault::ControlChar)
                                    << "a b";
        QTest::newRow("bracket") << "[a" << int(eSubjectFault::ReservedChars) << "{a";
        // With two faults the line break is reported first, while mending cures both at once:
        // "[a\nb]" becomes "{a b}".
        QTest::newRow("line break before bracket")
            << "[a\nb]" << int(eSubjectFault::LineBreak) << "{a b}";
    }
    void subjectRule()
    {
        QFETCH(QString, sSubject);
        QFETCH(int, eFault);
        QFETCH(QString, sMended);
        QCOMPARE(int(qbx::SubjectFault(sSubject)), eFault);
        QCOMPARE(qbx::MendSubject(sSubject), sMended);
        // There is a refusal text exactly when there is a fault.
        QCOMPARE(qbx::SubjectFaultText(qbx::SubjectFault(sSubject)).isEmpty(),
                 eFault == int(qbx::eSubjectFault::None));
        // What is offered must itself pass the rule. An empty result is left out, since an empty
        // subject is a fault again.
        if (!sMended.isEmpty())
            QCOMPARE(int(qbx::SubjectFault(qbx::MendSubject(sSubject))),
                     int(qbx::eSubjectFault::None));
    }

    // Subjects that look alike count as one for a new or renamed subject:
    // after NFC normalisation, case folding and the blanks at their ends.
    void lookAlike_data()
    {
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<bool>("fAlike");
        QTest::newRow("precomposed and combining umlaut")
            << QStringLiteral("\u00c4rger") << QStringLiteral("A\u0308rger") << true;
        // Needs both steps: E and U+0301 compose to É, which then folds to é.
        QTest::newRow("combining accent in the other case")
            << QStringLiteral("caf\u00e9") << QStringLiteral("CAFE\u0301") << true;
        QTest::newRow("Hangul syllable and its letters")
            << QStringLiteral("\uac00") << QStringLiteral("\u1100\u1161") << true;
        // U+212B normalises to U+00C5, and only folding turns that into U+00E5.
        QTest::newRow("angstrom sign and A with ring")
            << QStringLiteral("\u212b") << QStringLiteral("\u00e5") << true;
        QTest::newRow("case") << "Bank"
                              << "bANK" << true;
        // The capital sharp s folds to the small one, a single character. Full case folding would
        // make both "ss", which the row "sharp s and ss" below rules out.
        QTest::newRow("capital sharp s")
            << QStringLiteral("Stra\u00dfe") << QStringLiteral("STRA\u1e9eE") << true;
        QTest::newRow("blank at the end") << "Bank"
                                          << "Bank " << true;
        QTest::newRow("no-break space at the start")
            << "Bank" << QStringLiteral("\u00a0Bank") << true;
        QTest::newRow("sharp s and ss") << QStringLiteral("Stra\u00dfe") << "Strasse" << false;
        QTest::newRow("umlaut and plain letter") << QStringLiteral("B\u00e4nk") << "Bank" << false;
        QTest::newRow("inner blank") << "a b"
                                     << "ab" << false;
        QTest::newRow("two inner blanks") << "a b"
                                          << "a  b" << false;
    }
    void lookAlike()
    {
        QFETCH(QString, s1);
        QFETCH(QString, s2);
        QFETCH(bool, fAlike);
        QCOMPARE(qbx::SubjectsLookAlike(s1, s2), fAlike);
        QCOMPARE(qbx::SubjectsLookAlike(s2, s1), fAlike);

        // Found among the entries, unless it is the entry being renamed.
        cuDataFileSections sections;
        // An unrelated entry comes first, so the search has to go on past an entry that does not
        // match.
        sections.Add(QStringLiteral("Andere"));
        sections.Add(s1);
        // The result is the subject as the entry spells it, s1, not the spelling that was searched
        // for.
        QCOMPARE(qbx::LookAlikeSubject(sections, s2), fAlike ? s1 : QString());
        // With s1 named as the entry being renamed it no longer counts, so "Bank" can become
        // "bANK".
        QVERIFY(qbx::LookAlikeSubject(sections, s2, s1).isNull());
        QVERIFY(qbx::LookAlikeSubject(sections, QStringLiteral("Neu")).isNull());
    }

    // The search among the entries takes a short cut for subjects of Latin-1
    // characters; it must find exactly what comparing the keys finds. Random
    // subjects drawn from each alphabet, every one looked up among the others.
    void lookAlikeSubjectAsKeys_data()
    {
        QTest::addColumn<QString>("sAlphabet");
        // The greatest length of a subject; the test draws lengths from 1 up to it.
        QTest::addColumn<int>("nLength");
        // Letters that fold onto each other, so that many pairs look alike.
        QTest::newRow("ASCII") << QStringLiteral("aAbB ") << 3;
        // The micro sign U+00B5 folds to the Greek mu U+03BC, so folding can lead out of Latin-1
        // even when the subject lies wholly within it.
        QTest::newRow("umlauts, sharp s, micro sign")
            << QStringLiteral("a\u00e4\u00c4\u00df\u00b5\u00ff\u00de\u00fe") << 3;
        QTest::newRow("blanks at the ends") << QStringLiteral("aA \u00a0\t\u0085\u200b\u2060") << 4;
        // An a followed by U+0301 looks like the single character U+00E1, so a Latin-1 subject can
        // have a look-alike that is longer and not Latin-1.
        QTest::newRow("combining marks after Latin-1")
            << QStringLiteral("aA\u00e4\u00c4\u0308\u0301\u00e1") << 3;
        QTest::newRow("beyond Latin-1 folding")
            << QStringLiteral("kK\u212a\u00b5\u03bc\u039c\u0130i") << 3;
    }
    void lookAlikeSubjectAsKeys()
    {
        QFETCH(QString, sAlphabet);
        QFETCH(int, nLength);
        // The fixed seed gives the same subjects in each run, so a failure can be repeated.
        QRandomGenerator rng(4711);
        QStringList vSubjects;
        for (int i = 0; i < 300; ++i) {
            QString s;
            // n is drawn once, before the loop: bounded(3) gives 0 to 2, hence 1 to 3 characters,
            // and no subject is empty.
            for (int j = 0, n = 1 + int(rng.bounded(nLength)); j < n; ++j)
                s += sAlphabet.at(int(rng.bounded(sAlphabet.size())));
            vSubjects << s;
        }
        int nAlike = 0;
        for (const QString& sNew : vSubjects) {
            cuDataFileSections sections;
            QString sExpected;
            for (const QString& s : vSubjects) {
                // Short random subjects repeat. The searched subject itself is left out so that
                // only other spellings can match, and a subject already entered is not added
                // twice.
                if (s == sNew || sections.Exists(s))
                    continue;
                sections.Add(s);
                // Only the first look-alike in the order of adding is kept, so LookAlikeSubject
                // must return that one when several match. A null sExpected can stand for "none
                // yet" because the subjects have at least one character.
                if (sExpected.isNull() && qbx::SubjectsLookAlike(s, sNew))
                    sExpected = s;
            }
            QCOMPARE(qbx::LookAlikeSubject(sections, sNew), sExpected);
            nAlike += !sExpected.isNull();
        }
        // The table is only worth something when it has pairs of both kinds.
        QVERIFY(nAlike > 0);
        QVERIFY(nAlike < vSubjects.size());
    }

    // Every pair of Latin-1 characters, between letters.
    void lookAlikeSubjectLatin1Pairs()
    {
        for (char16_t u1 = 0; u1 <= 0xFF; ++u1) {
            cuDataFileSections sections;
            // The letters around it keep the character away from the ends, where a blank would be
            // dropped before comparing. Their case differs between s1 and s2, so even equal
            // characters match only through folding.
            const QString s1 = QStringLiteral("x") + QChar(u1) + QStringLiteral("y");
            sections.Add(s1);
            for (char16_t u2 = 0; u2 <= 0xFF; ++u2) {
                const QString s2 = QStringLiteral("X") + QChar(u2) + QStringLiteral("Y");
                const bool fAlike = qbx::SubjectsLookAlike(s1, s2);
                // A plain comparison with QFAIL, instead of QCOMPARE, names the failing pair by
                // its code points, which is readable for control characters too. It also ends the
                // test at the first of the 65,536 pairs that differs.
                if (qbx::LookAlikeSubject(sections, s2) != (fAlike ? s1 : QString()))
                    QFAIL(qPrintable(QStringLiteral("U+%1 and U+%2")
                                         .arg(int(u1), 4, 16, QChar(u'0'))
                                         .arg(int(u2), 4, 16, QChar(u'0'))));
            }
        }
    }
};

QBX_TEST_MAIN(TestReservedChars)
#include "tst_reservedchars.moc"
