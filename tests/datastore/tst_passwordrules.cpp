// The rules for a data file's password that the password dialog and
// quillbox-cli share: its length in characters, and why a new password is
// refused, with the German text for each refusal.
#include "DataStoreTestUtil.h"

#include "mMessages.h"
#include "mPasswordRules.h"

#include <QtTest>

namespace {

// n times the character c (one that takes two UTF-16 units when c > U+FFFF).
QString Times(char32_t c, int n)
{
    // Appending through fromUcs4 lets one code point add one or two units, so Times(Grin, 60)
    // holds 60 characters while its size() is 120. With n at 0 the result is a null string.
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::fromUcs4(&c, 1);
    return s;
}

const char32_t Grin = 0x1F600; // 😀

} // namespace

// Each test slot runs once for each row of the _data slot of the same name. QFETCH finds a value
// by the column's name and type, so a column renamed or retyped in one place must be changed in
// the other too.
class TestPasswordRules : public QObject
{
    Q_OBJECT

private slots:
    void length_data()
    {
        QTest::addColumn<QString>("sPW");
        QTest::addColumn<int>("lLength");
        QTest::addColumn<bool>("fTooLong");
        QTest::newRow("empty") << QString() << 0 << false;
        QTest::newRow("99 letters") << Times('x', 99) << 99 << false;
        // The limit lies between this row and the one before: 99 characters pass, 100 are already
        // too long. The emoji rows below repeat the same boundary with twice the units.
        QTest::newRow("100 letters") << Times('x', 100) << 100 << true;
        QTest::newRow("99 umlauts") << Times(0xE4, 99) << 99 << false;
        // Two UTF-16 units each: counted by units, 60 would be 120.
        QTest::newRow("60 emoji") << Times(Grin, 60) << 60 << false;
        QTest::newRow("99 emoji") << Times(Grin, 99) << 99 << false;
        QTest::newRow("100 emoji") << Times(Grin, 100) << 100 << true;
        // 98 units plus a surrogate pair make 100 units but 99 characters, so a count by units
        // would wrongly refuse this password.
        QTest::newRow("98 letters and an emoji") << Times('x', 98) + Times(Grin, 1) << 99 << false;
        // A surrogate without its partner is one character of its own.
        QTest::newRow("lone surrogates")
            << QString(QChar(0xDC00)) + QChar(0xD83D) + QChar('x') << 3 << false;
    }
    void length()
    {
        QFETCH(QString, sPW);
        QFETCH(int, lLength);
        QFETCH(bool, fTooLong);
        QCOMPARE(qbx::PasswordLength(sPW), qsizetype(lLength));
        QCOMPARE(qbx::IsPasswordTooLong(sPW), fTooLong);
    }

    // Besides the single faults, the rows pin which fault is reported when several apply: the
    // length comes before the repeat, and so does the comparison with the current password.
    void newPassword_data()
    {
        using qbx::ePasswordFault;
        QTest::addColumn<QString>("sNew");
        QTest::addColumn<QString>("sOld");
        QTest::addColumn<QString>("sRepeat");
        // The fault is stored as its number, and newPassword() converts the result likewise,
        // because QCOMPARE wants the same type on both sides.
        QTest::addColumn<int>("eFault");
        const QString s100 = Times(Grin, 100);
        QTest::newRow("taken") << "Neu-123"
                               << "Geheim"
                               << "Neu-123" << int(ePasswordFault::None);
        // An empty current password does not stand in the way of a new one.
        QTest::newRow("no current password") << "Neu-123"
                                             << ""
                                             << "Neu-123" << int(ePasswordFault::None);
        QTest::newRow("60 emoji") << Times(Grin, 60) << "Geheim" << Times(Grin, 60)
                                  << int(ePasswordFault::None);
        QTest::newRow("empty") << ""
                               << "Geheim"
                               << "" << int(ePasswordFault::Empty);
        QTest::newRow("100 emoji") << s100 << "" << s100 << int(ePasswordFault::TooLong);
        // Two faults apply here, the length and the differing repeat "x"; the length must be the
        // one reported.
        QTest::newRow("too long before the repeat") << s100 << ""
                                                    << "x" << int(ePasswordFault::TooLong);
        QTest::newRow("the current one") << "Geheim"
                                         << "Geheim"
                                         << "Geheim" << int(ePasswordFault::SameAsOld);
        // The comparison with the current password ignores case beyond ASCII too: ä and Ä count as
        // the same letter.
        QTest::newRow("the current one in other case")
            << QStringLiteral("GEHEIM-ä") << QStringLiteral("geheim-Ä")
            << QStringLiteral("GEHEIM-ä") << int(ePasswordFault::SameAsOld);
        // The new password equals the current one but for its case, and the repeat differs as
        // well; SameAsOld must win.
        QTest::newRow("the current one before the repeat")
            << "geheim"
            << "Geheim"
            << "anders" << int(ePasswordFault::SameAsOld);
        QTest::newRow("repeat differs") << "abc"
                                        << ""
                                        << "abd" << int(ePasswordFault::RepeatDiffers);
        // Unlike the comparison with the current password, the repeat is compared exactly, so
        // "abc" and "abC" differ.
        QTest::newRow("repeat differs in case") << "abc"
                                                << ""
                                                << "abC" << int(ePasswordFault::RepeatDiffers);
    }
    void newPassword()
    {
        QFETCH(QString, sNew);
        QFETCH(QString, sOld);
        QFETCH(QString, sRepeat);
        QFETCH(int, eFault);
        QCOMPARE(int(qbx::NewPasswordFault(sNew, sOld, sRepeat)), eFault);
        // quillbox-cli compares the second typing in locked memory and passes
        // only whether it differed.
        QCOMPARE(int(qbx::NewPasswordFault(sNew, sOld, sNew != sRepeat)), eFault);
    }

    // The dialog shows the table's message by its number, quillbox-cli the
    // text: both must say the same.
    void texts_data()
    {
        using qbx::ePasswordFault;
        QTest::addColumn<int>("eFault");
        QTest::addColumn<int>("lMessage");
        QTest::addColumn<QString>("sText");
        QTest::newRow("none") << int(ePasswordFault::None) << 0 << QString();
        // This refusal has a text but the number 0, so its wording is checked against
        // PasswordFaultText alone.
        QTest::newRow("empty")
            << int(ePasswordFault::Empty) << 0
            << QStringLiteral("Es wurde kein neues Kennwort eingegeben; es wurde nichts geändert.");
        QTest::newRow("too long") << int(ePasswordFault::TooLong) << 124
                                  << QStringLiteral(
                                         "Das Kennwort darf maximal 100 Zeichen lang sein.");
        QTest::newRow("same as old") << int(ePasswordFault::SameAsOld) << 125
                                     << QStringLiteral("Das Kennwort entspricht dem bisherigen.");
        QTest::newRow("repeat differs")
            << int(ePasswordFault::RepeatDiffers) << 126
            << QStringLiteral(
                   "Die Kennwortwiederholung entspricht nicht dem angegebenen Kennwort.");
    }
    void texts()
    {
        QFETCH(int, eFault);
        QFETCH(int, lMessage);
        QFETCH(QString, sText);
        const auto e = qbx::ePasswordFault(eFault);
        QCOMPARE(qbx::PasswordFaultMessage(e), lMessage);
        QCOMPARE(qbx::PasswordFaultText(e), sText);
        // The number 0, given for None and Empty, means that there is no message to look up, so
        // the table is asked only for the other faults.
        if (lMessage != 0)
            QCOMPARE(qbx::MessageTableText(lMessage), sText);
    }
};

QBX_TEST_MAIN(TestPasswordRules)
#include "tst_passwordrules.moc"
