// The password dialog: its modes, the OK button, the checks in their order,
// cancelling, switching files through the recent list or the open dialog,
// the seam's values, and password fields that give nothing away.
#include "ProgramTestUtil.h"

#include "cuPasswordEdit.h"
#include "frmPassword.h"
#include "mCommon.h"
#include "mPasswordStrength.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>

#include <QToolButton>
#include <cmath>

using namespace qbxtest;

namespace {

// Drives frmPassword through its own widgets and reads back messages, flags, focus and field
// texts. Most tests get a visible dialog from Shown, fill it with Type, press a button and then
// ask Modal() what was shown. Message boxes and file dialogs take their answers from Modal()'s
// queues, so an answer has to be queued before the action that opens the box. The settings store,
// the temporary directory and one verifier are shared by the whole run; init clears the store and
// Modal() before every row.
const QString Salt = QStringLiteral("AbCdEfGhIj");
// A marker that tests and tables pass as the stored password. Shown compares for exactly this text
// and hands the dialog m_sVerifier in its place.
const QString VerifierMark = QStringLiteral("<verifier of Geheim>");

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without the
// suffix, which then runs once for each row. The shared members are set up in initTestCase; the
// dialogs are local to each test and go at its end.
class TestPassword : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_pStore;
    // One directory for the whole run. init does not empty it, so a file written by one row is
    // still there for the next.
    QTemporaryDir m_dir;
    QString m_sVerifier;

    // Builds a name and creates nothing. A test that needs the file on disk has to write it
    // itself; recentFileChosen relies on this for its missing file.
    QString Path(const QString& sName) const { return m_dir.filePath(sName); }

    // The meaning of sPW depends on the mode: for the query (0) it is the stored verifier, for the
    // change (2) the current password in plain text. Left empty, the query accepts any password
    // and the change does not ask for the current one. The caller owns the dialog returned.
    std::unique_ptr<frmPassword> Shown(int eMode, const QString& sPW = QString(),
                                       bool fBrowse = false,
                                       const QString& sFile = QStringLiteral("/tmp/a.qbx"))
    {
        auto pDlg = std::make_unique<frmPassword>();
        // The verifier was computed with Salt, so the query gets the same salt; with another one
        // "Geheim" would not match. The other modes are given none.
        pDlg->pubInit(sFile, sPW == VerifierMark ? m_sVerifier : sPW, eMode == 0 ? Salt : QString(),
                      qbx::ePasswordMode(eMode), fBrowse);
        pDlg->show();
        return pDlg;
    }

    // The weak-password question of modes 1 and 2 (not from the table).
    static bool IsWeakQuestion(const QString& sText)
    {
        // The grade stands between the two fixed parts, for example "sehr schwach und leicht zu
        // erraten.", so only the beginning and the end are compared and the question is recognised
        // for every grade.
        return sText.startsWith(QStringLiteral("Das neue Kennwort ist ")) &&
               sText.endsWith(QStringLiteral("Möchten Sie es trotzdem verwenden?"));
    }
    // The contrast ratio of two colours as the accessibility guidelines
    // define it.
    static double Contrast(const QColor& a, const QColor& b)
    {
        // Relative luminance, 0 for black to 1 for white. The three weights add up to 1, with
        // green counting most.
        auto luminance = [](const QColor& c) {
            // Turns an sRGB channel from 0 to 1 into linear light: a straight line for the darkest
            // values, a power curve above them. The weights apply to linear values, not to the
            // stored ones.
            auto channel = [](double v) {
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        // The lighter colour goes on top, so the order of the arguments does not matter and the
        // result is at least 1. White on black gives (1 + 0.05) / (0 + 0.05) = 21; the 0.05 also
        // keeps black from dividing by zero.
        const double la = luminance(a), lb = luminance(b);
        return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
    }
    // The way back from a grade's word to its number, by trying the grades 0 to 4. A word that
    // belongs to none gives -1, so a misspelt word in a table cannot pass for a grade.
    static int WordScore(const QString& sWord)
    {
        for (int i = 0; i <= 4; ++i)
            if (qbx::PasswordStrengthWord(i) == sWord)
                return i;
        return -1;
    }
    // Counts since the last Modal().Reset(), which init calls; within a test the number therefore
    // adds up over several presses of OK.
    static int WeakQuestions()
    {
        int n = 0;
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
            n += IsWeakQuestion(c.sText) ? 1 : 0;
        return n;
    }
    // The messages of the table shown, without the weak-password question.
    static QList<int> TableMessagesShown()
    {
        // The question is sorted out before MessageNumber is asked, as its text is not from the
        // message table. Tests with a weak new password use this list; those where no question can
        // come may compare MessagesShown directly.
        QList<int> v;
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
            if (!IsWeakQuestion(c.sText))
                v.append(MessageNumber(c.sText));
        return v;
    }

    // sOld goes into the current password's field where the dialog asks for it.
    static void Type(frmPassword& dlg, const QString& sPW, const QString& sPW2,
                     const QString& sOld = QString())
    {
        // All three fields are emptied first, as insert() adds at the cursor and would leave
        // earlier text standing. This lets a test call Type again on the same dialog for a second
        // attempt.
        dlg.txtPWOld->clear();
        // isVisibleTo tells whether the field belongs to the current mode, whether or not the
        // dialog itself is on the screen. Where the field is hidden, sOld is dropped without a
        // word; sPW2 is treated the same way below.
        if (dlg.txtPWOld->isVisibleTo(&dlg))
            dlg.txtPWOld->insert(sOld);
        dlg.txtPW->clear();
        dlg.txtPW2->clear();
        // As typed; insert() also takes what the test keyboard does not have.
        dlg.txtPW->insert(sPW);
        if (dlg.txtPW2->isVisibleTo(&dlg))
            dlg.txtPW2->insert(sPW2);
    }

private slots:
    // Runs once before all tests. The verifier belongs to "Geheim" in exactly this letter case and
    // to Salt.
    void initTestCase()
    {
        m_pStore = std::make_unique<SettingsStore>();
        m_sVerifier = cuDataFileHeader::PWVerifier(QStringLiteral("Geheim"), Salt);
    }
    void cleanupTestCase() { m_pStore.reset(); }
    // Runs before every row, not just once for each test. Several tests queue a Ja that goes
    // unused when no question comes, as in the row "query, right" of checks; without the reset it
    // would answer a box of a later row.
    void init()
    {
        Modal().Reset();
        m_pStore->Clear();
    }

    void modes_data()
    {
        // lPrompt is the number of the message whose text the dialog shows as its prompt; modes()
        // looks the text up with fwGetMsg.
        QTest::addColumn<int>("eMode");
        QTest::addColumn<bool>("fBrowse");
        QTest::addColumn<int>("lPrompt");
        QTest::newRow("query with file switching") << 0 << true << 119;
        QTest::newRow("creation") << 1 << false << 109;
        QTest::newRow("change") << 2 << false << 134;
    }

    void modes()
    {
        QFETCH(int, eMode);
        QFETCH(bool, fBrowse);
        QFETCH(int, lPrompt);
        // A long path with several directories, so that the label has a reason to shorten it. The
        // file is not created, as the test compares only what the dialog shows.
        const QString sFile = Path(QStringLiteral("ein/sehr/langer/ordnername/für/die/daten.qbx"));
        auto dlg = Shown(eMode, QString(), fBrowse, sFile);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Quillbox! - Kennwort"));
        // Without an owner a window of its own, with its own taskbar entry and
        // no close button.
        QCOMPARE(dlg->windowType(), Qt::Window);
        QVERIFY(!(dlg->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dlg->lblLabel->text(), fwGetMsg(lPrompt));
        // The repeat field and its label belong to the modes that set a new password, 1 and 2. The
        // query has one field.
        QCOMPARE(dlg->lbl2->isVisibleTo(dlg.get()), eMode != 0);
        QCOMPARE(dlg->txtPW2->isVisibleTo(dlg.get()), eMode != 0);
        QCOMPARE(dlg->cmdMenu->isVisibleTo(dlg.get()), fBrowse);
        // The label's text may be shortened, so the full path is kept apart from it, in the tag
        // and in the tool tip. Code that needs the file must read the tag, not the text.
        QCOMPARE(dlg->lblPathTag(), sFile);
        QCOMPARE(dlg->lblPath->toolTip(), sFile);
        // The label shows the path shortened to its width, the file name kept.
        QVERIFY(dlg->lblPath->text().endsWith(QStringLiteral("/daten.qbx")));
        QVERIFY(dlg->lblPath->fontMetrics().horizontalAdvance(dlg->lblPath->text()) <=
                dlg->lblPath->contentsRect().width());
        QVERIFY(!dlg->cmdOK->isEnabled());
        QVERIFY(dlg->cmdOK->isDefault());
        // The dialog starts out as cancelled. An accepted OK takes the mark away; Esc, Abbrechen,
        // a change of file and the wish for a new file leave it set, as the tests below check.
        QVERIFY(dlg->chkCancel->isChecked());
        QVERIFY(!dlg->chkReload->isChecked());
        QVERIFY(!dlg->chkNewDataFile->isChecked());
        // Nothing of the dialog's own may lie outside it.
        for (QWidget* p : {static_cast<QWidget*>(dlg->cmdOK), static_cast<QWidget*>(dlg->cmdCancel),
                           static_cast<QWidget*>(dlg->txtPW), static_cast<QWidget*>(dlg->lblLabel)})
            QVERIFY(dlg->rect().contains(QRect(p->mapTo(dlg.get(), QPoint(0, 0)), p->size())));
    }

    // OK needs text in every field the mode shows, but does not compare the two. The change rows
    // pass no current password, so the field for it stays hidden and does not count here.
    void okEnabling_data()
    {
        QTest::addColumn<int>("eMode");
        QTest::addColumn<QString>("sPW");
        QTest::addColumn<QString>("sPW2");
        QTest::addColumn<bool>("fEnabled");
        QTest::newRow("query, empty") << 0 << ""
                                      << "" << false;
        QTest::newRow("query, typed") << 0 << "x"
                                      << "" << true;
        QTest::newRow("creation, first only") << 1 << "x"
                                              << "" << false;
        QTest::newRow("creation, repeat only") << 1 << ""
                                               << "x" << false;
        QTest::newRow("creation, both") << 1 << "x"
                                        << "x" << true;
        QTest::newRow("change, first only") << 2 << "x"
                                            << "" << false;
        QTest::newRow("change, both") << 2 << "x"
                                      << "x" << true;
    }

    void okEnabling()
    {
        QFETCH(int, eMode);
        QFETCH(QString, sPW);
        QFETCH(QString, sPW2);
        QFETCH(bool, fEnabled);
        auto dlg = Shown(eMode);
        // The repeat is typed first and the password last, so the state of OK has to follow both
        // fields. currentPasswordFirst types them in the usual order.
        QTest::keyClicks(dlg->txtPW2, sPW2);
        QTest::keyClicks(dlg->txtPW, sPW);
        QCOMPARE(dlg->cmdOK->isEnabled(), fEnabled);
        // Enter presses OK only when it is enabled ("x" is weak: kept with Ja).
        Modal().vMessageAnswers.enqueue(tmfw::IdYes);
        // On a disabled OK the key does nothing and the dialog stays. On an enabled one the dialog
        // closes: the query has no stored verifier here and accepts "x", the other modes get the
        // Ja queued above.
        QTest::keyClick(dlg->txtPW, Qt::Key_Return);
        QCOMPARE(dlg->isVisible(), !fEnabled);
    }

    // lMessage 0 stands for an accepted password; lStyle and sFocus are then not looked at.
    // Otherwise sFocus names the field the cursor must be in after the message.
    void checks_data()
    {
        QTest::addColumn<int>("eMode");
        QTest::addColumn<QString>("sStored");
        QTest::addColumn<QString>("sPW");
        QTest::addColumn<QString>("sPW2");
        QTest::addColumn<int>("lMessage");
        QTest::addColumn<int>("lStyle");
        QTest::addColumn<QString>("sFocus");

        // The two sides of the limit: 99 characters are the most that is accepted, 100 the first
        // length refused.
        const QString s99(99, QLatin1Char('a'));
        const QString s100(100, QLatin1Char('a'));
        QTest::newRow("99 characters accepted") << 1 << "" << s99 << s99 << 0 << 0 << "";
        QTest::newRow("100 characters refused") << 1 << "" << s100 << s100 << 124 << 16 << "txtPW";
        // Both the length and the repeat are wrong here. Message 124 instead of 126 shows that the
        // length is checked first.
        QTest::newRow("100 characters refused before the repeat check")
            << 1 << "" << s100 << "b" << 124 << 16 << "txtPW";
        // An umlaut takes two bytes in UTF-8, so these 99 characters are 198 bytes. A limit
        // counted in bytes would refuse them.
        QTest::newRow("99 umlauts accepted")
            << 1 << "" << QString(99, QChar(0xE4)) << QString(99, QChar(0xE4)) << 0 << 0 << "";
        // Characters as the user counts them, as quillbox-cli counts them:
        // an emoji is one, though it takes two UTF-16 units.
        const auto emoji = [](int n) {
            // The code point lies beyond the 16-bit range, so fromUcs4 turns it into a surrogate
            // pair and the string's size() grows by two in each round.
            const char32_t cGrin = 0x1F600;
            QString s;
            for (int i = 0; i < n; ++i)
                s += QString::fromUcs4(&cGrin, 1);
            return s;
        };
        // 60 emoji are 120 UTF-16 units, so a check on size() would refuse them although they are
        // below the limit; 100 emoji are 200 units and over the limit either way.
        const QString s60Emoji = emoji(60);
        const QString s100Emoji = emoji(100);
        QTest::newRow("60 emoji accepted") << 1 << "" << s60Emoji << s60Emoji << 0 << 0 << "";
        QTest::newRow("change to 60 emoji accepted")
            << 2 << "Geheim" << s60Emoji << s60Emoji << 0 << 0 << "";
        QTest::newRow("100 emoji refused")
            << 1 << "" << s100Emoji << s100Emoji << 124 << 16 << "txtPW";
        // The limit holds for the query too, and is reported as 124. There is no stored verifier
        // in this row, so message 112 could not come from it.
        QTest::newRow("query, 100 emoji refused")
            << 0 << "" << s100Emoji << "" << 124 << 16 << "txtPW";
        // In mode 2 sStored is the current password itself. The new one counts as the same even
        // when only the letter case differs, whereas the repeat and the current password are
        // compared exactly.
        QTest::newRow("change to the current password in other letter case")
            << 2 << "Geheim"
            << "gEHEIM"
            << "gEHEIM" << 125 << 48 << "txtPW";
        // "geheim" equals the current password but for its case, and "other" does not repeat it.
        // Both 125 and 126 would fit; 125 has to come, and alone.
        QTest::newRow("change checks the current password before the repeat")
            << 2 << "Geheim"
            << "geheim"
            << "other" << 125 << 48 << "txtPW";
        QTest::newRow("change to a new password typed twice") << 2 << "Geheim"
                                                              << "Neu-123"
                                                              << "Neu-123" << 0 << 0 << "";
        QTest::newRow("repeat differs in letter case") << 1 << ""
                                                       << "abc"
                                                       << "abC" << 126 << 48 << "txtPW2";
        QTest::newRow("query, wrong letter case") << 0 << VerifierMark << "geheim"
                                                  << "" << 112 << 48 << "txtPW";
        QTest::newRow("query, right") << 0 << VerifierMark << "Geheim"
                                      << "" << 0 << 0 << "";
        // An empty stored verifier gives the query nothing to compare with, so the typed text is
        // taken as it is.
        QTest::newRow("query without a stored verifier accepts any") << 0 << ""
                                                                     << "whatever"
                                                                     << "" << 0 << 0 << "";
    }

    void checks()
    {
        QFETCH(int, eMode);
        QFETCH(QString, sStored);
        QFETCH(QString, sPW);
        QFETCH(QString, sPW2);
        QFETCH(int, lMessage);
        QFETCH(int, lStyle);
        QFETCH(QString, sFocus);

        auto dlg = Shown(eMode, sStored);
        // For the change the right current password is typed in, as that check comes before all
        // others; otherwise message 112 would hide the one the row is about.
        Type(*dlg, sPW, sPW2, eMode == 2 ? sStored : QString());
        // A weak new password is kept when the user says so.
        Modal().vMessageAnswers.enqueue(tmfw::IdYes);
        dlg->cmdOK->click();
        // The weak-password question may come in the accepted rows for a new password, so the list
        // without it is compared.
        const QList<int> vShown = TableMessagesShown();
        if (lMessage == 0) {
            QCOMPARE(vShown, QList<int>{});
            QVERIFY(!dlg->isVisible());
            QCOMPARE(dlg->result(), int(QDialog::Accepted));
            QVERIFY(!dlg->chkCancel->isChecked());
            QCOMPARE(dlg->txtPW->text(), sPW);
        } else {
            QCOMPARE(vShown, QList<int>{lMessage});
            // One table message was shown, so the last call of Modal() is that message and its
            // style and title can be read there.
            QCOMPARE(Modal().vCalls.last().lStyle, lStyle);
            QCOMPARE(Modal().vCalls.last().sTitle, qbx::AppTitle);
            QVERIFY(dlg->isVisible());
            QVERIFY(dlg->chkCancel->isChecked());
            // The widgets carry their member names as object names, which lets the table name the
            // field as a plain string.
            QCOMPARE(dlg->focusWidget()->objectName(), sFocus);
            // The typed text stays for correcting.
            QCOMPARE(dlg->txtPW->text(), sPW);
        }
    }

    void wrongPasswordMayBeRetriedWithoutLimit()
    {
        auto dlg = Shown(0, VerifierMark, true);
        // "GEHEIM" is among the wrong ones because the query is exact in letter case. Each attempt
        // must leave the dialog open and usable for the next.
        for (const QString& s :
             {QStringLiteral("a"), QStringLiteral("GEHEIM"), QStringLiteral("b")}) {
            Type(*dlg, s, QString());
            dlg->cmdOK->click();
            QVERIFY(dlg->isVisible());
        }
        // One message for each wrong attempt. The query does not ask about weak passwords, so the
        // unfiltered list holds nothing else.
        QCOMPARE(MessagesShown(), (QList<int>{112, 112, 112}));
        Type(*dlg, QStringLiteral("Geheim"), QString());
        dlg->cmdOK->click();
        QVERIFY(!dlg->isVisible());
        QVERIFY(!dlg->chkCancel->isChecked());
    }

    void cancelling_data()
    {
        QTest::addColumn<bool>("fEscape");
        QTest::newRow("Esc") << true;
        QTest::newRow("Abbrechen") << false;
    }

    void cancelling()
    {
        QFETCH(bool, fEscape);
        auto dlg = Shown(1);
        // Both fields are filled and equal, so OK could be pressed. Cancelling must still run no
        // check: "x" is weak and would bring up the question, but no message may appear.
        Type(*dlg, QStringLiteral("x"), QStringLiteral("x"));
        if (fEscape)
            QTest::keyClick(dlg->txtPW, Qt::Key_Escape);
        else
            dlg->cmdCancel->click();
        QVERIFY(!dlg->isVisible());
        QVERIFY(dlg->chkCancel->isChecked());
        QVERIFY(MessagesShown().isEmpty());
    }

    void recentFileChosen_data()
    {
        // lItem counts from 1, like the entries of cRecent_List. An lAnswer of 0 queues nothing,
        // for the rows where no question is put.
        QTest::addColumn<int>("lItem"); // 1 the file shown, 2 another, 3 a missing one
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<QList<int>>("vMessages");
        QTest::addColumn<bool>("fReload");
        QTest::addColumn<int>("lCountAfter");
        // Choosing the file already shown brings message 147 and changes nothing, while the same
        // choice in the open dialog passes in silence.
        QTest::newRow("the file already shown: 147") << 1 << 0 << QList<int>{147} << false << 3;
        QTest::newRow("another file") << 2 << 0 << QList<int>{} << true << 3;
        QTest::newRow("missing, No keeps it")
            << 3 << int(tmfw::IdNo) << QList<int>{146} << false << 3;
        QTest::newRow("missing, Yes removes it")
            << 3 << int(tmfw::IdYes) << QList<int>{146} << false << 2;
    }

    void recentFileChosen()
    {
        QFETCH(int, lItem);
        QFETCH(int, lAnswer);
        QFETCH(QList<int>, vMessages);
        QFETCH(bool, fReload);
        QFETCH(int, lCountAfter);

        // sGone is just a name. The other two are written to disk, so the test meets both an
        // existing and a missing file.
        const QString sShown = Path(QStringLiteral("shown.qbx"));
        const QString sOther = Path(QStringLiteral("other.qbx"));
        const QString sGone = Path(QStringLiteral("gone.qbx"));
        QVERIFY(WritePlainDataFile(sShown));
        QVERIFY(WritePlainDataFile(sOther));
        tmfw::IRecentFiles& recent = AppEx()->RecentFiles();
        // The file added last comes first in the list. Adding gone, other, shown therefore gives
        // shown as entry 1, other as 2 and gone as 3, the numbers the table uses.
        for (const QString& s : {sGone, sOther, sShown})
            recent.Add(s);
        if (lAnswer)
            Modal().vMessageAnswers.enqueue(lAnswer);

        // Some text is typed before the choice, so the end of the test can tell a field that was
        // emptied from one left alone.
        auto dlg = Shown(0, VerifierMark, true, sShown);
        Type(*dlg, QStringLiteral("typed"), QString());
        dlg->cmdMenu->click();
        QVERIFY(dlg->cRecent->isVisible());
        // The entry of the file shown carries the check mark. With three files the fourth entry
        // has to be hidden.
        QVERIFY(dlg->cRecent_List[1]->isChecked());
        QVERIFY(!dlg->cRecent_List[2]->isChecked());
        QVERIFY(dlg->cRecent_List[2]->text().contains(sOther));
        QVERIFY(!dlg->cRecent_List[4]->isVisible());
        // The menu is closed and the action triggered directly, so the choice does not depend on
        // where the menu stands on the screen.
        dlg->cRecent->hide();

        dlg->cRecent_List[lItem]->trigger();
        QCOMPARE(MessagesShown(), vMessages);
        QCOMPARE(dlg->isVisible(), !fReload);
        QCOMPARE(dlg->chkReload->isChecked(), fReload);
        // The count of 3 holds only because init cleared the settings, and with them the list,
        // before this row.
        QCOMPARE(recent.Count(), lCountAfter);
        if (fReload) {
            // A change of file closes the dialog with chkReload set and the new path in the tag.
            // The typed password belonged to the other file and is emptied, and chkCancel stays
            // set, so the flags must be read together: cancelled alone is not the whole answer.
            QCOMPARE(dlg->lblPathTag(), sOther);
            // The chosen file has moved up from the second place to the first.
            QCOMPARE(recent.Item(1).Path(), sOther);
            QVERIFY(dlg->txtPW->text().isEmpty());
            QVERIFY(dlg->chkCancel->isChecked());
        } else {
            QCOMPARE(dlg->lblPathTag(), sShown);
            QCOMPARE(dlg->txtPW->text(), QStringLiteral("typed"));
        }
    }

    void otherFileFromTheOpenDialog_data()
    {
        QTest::addColumn<QString>("sChosen");
        QTest::addColumn<bool>("fReload");
        QTest::newRow("cancelled") << "" << false;
        // The same file chosen again leaves the dialog as it is, without message 147, which the
        // recent list shows in this case.
        QTest::newRow("the file shown: nothing happens") << "shown.qbx" << false;
        QTest::newRow("another file") << "other.qbx" << true;
    }

    void otherFileFromTheOpenDialog()
    {
        QFETCH(QString, sChosen);
        QFETCH(bool, fReload);
        const QString sShown = Path(QStringLiteral("shown.qbx"));
        QVERIFY(WritePlainDataFile(sShown));
        QVERIFY(WritePlainDataFile(Path(QStringLiteral("other.qbx"))));
        // An empty answer stands for a cancelled dialog and must stay empty; Path would turn it
        // into the directory's own path.
        Modal().vFileAnswers.enqueue(sChosen.isEmpty() ? QString() : Path(sChosen));
        auto dlg = Shown(0, VerifierMark, true, sShown);
        dlg->cRecent_Browse->trigger();

        const QList<ScriptedModal::Call> vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs[0].sText, fwGetMsg(142));
        QCOMPARE(vDialogs[0].lStyle, 6148);
        // The request must be for opening a file, not for saving one.
        QCOMPARE(vDialogs[0].vData.value("fSave").toBool(), false);
        QVERIFY(MessagesShown().isEmpty());
        QCOMPARE(dlg->chkReload->isChecked(), fReload);
        QCOMPARE(dlg->isVisible(), !fReload);
        QCOMPARE(dlg->lblPathTag(), fReload ? Path(sChosen) : sShown);
    }

    void newDataFileWanted()
    {
        auto dlg = Shown(0, VerifierMark, true);
        QCOMPARE(dlg->cRecent_New->text(), QStringLiteral("Neue Datendatei anlegen"));
        QCOMPARE(dlg->cRecent_Browse->text(), QStringLiteral("Datendatei öffnen ..."));
        dlg->cRecent_New->trigger();
        QVERIFY(!dlg->isVisible());
        // Three flags tell the outcomes apart. Here chkNewDataFile is set along with chkCancel,
        // and chkReload is not, so this cannot be taken for a change of file.
        QVERIFY(dlg->chkNewDataFile->isChecked());
        QVERIFY(dlg->chkCancel->isChecked());
        QVERIFY(!dlg->chkReload->isChecked());
    }

    void seamValues_data()
    {
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void seamValues()
    {
        QFETCH(bool, fConfirm);
        // Declared before the dialog on purpose. Locals go in reverse order, so the dialog is
        // deleted while its owner still lives; the other way round the owner would delete its
        // child and the unique_ptr would do so again.
        QWidget owner;
        // The values as the seam carries them. sPW is the current password, as the mode is the
        // change, and the same map takes the results later.
        QVariantMap v{{"sDataFile", QStringLiteral("/tmp/b.qbx")},
                      {"sPW", QStringLiteral("Alt-1")},
                      {"sSalt", QString()},
                      {"eMode", 2},
                      {"fAllowBrowseButton", false},
                      {"pOwner", QVariant::fromValue<QObject*>(&owner)}};
        const std::unique_ptr<frmPassword> dlg = frmPassword::FromSeam(v);
        QCOMPARE(dlg->parentWidget(), &owner);
        // With an owner it is a dialog belonging to that window; without one, as modes checks, a
        // window of its own.
        QCOMPARE(dlg->windowType(), Qt::Dialog);
        dlg->show();
        // "Alt-1" goes into the field for the current password. Without it OK would stay disabled
        // and the confirmed row could not close the dialog.
        Type(*dlg, QStringLiteral("Neu-2"), QStringLiteral("Neu-2"), QStringLiteral("Alt-1"));
        Modal().vMessageAnswers.enqueue(tmfw::IdYes); // keep the weak password
        if (fConfirm)
            dlg->cmdOK->click();
        else
            dlg->cmdCancel->click();
        // Works after the dialog is closed, as long as the object exists. It writes the results
        // into the map that brought the input.
        dlg->ToSeam(v);
        QCOMPARE(v.value("chkCancel").toBool(), !fConfirm);
        QCOMPARE(v.value("chkReload").toBool(), false);
        QCOMPARE(v.value("chkNewDataFile").toBool(), false);
        QCOMPARE(v.value("lblPathTag").toString(), QStringLiteral("/tmp/b.qbx"));
        QCOMPARE(v.value("txtPW").toString(), fConfirm ? QStringLiteral("Neu-2") : QString());
        // A cancelled dialog does not just hand back an empty password, it leaves the key out. The
        // current password that came in as sPW is gone from the map in both rows.
        QVERIFY(!v.contains("txtPW") || fConfirm);
        QVERIFY(!v.contains("sPW"));
    }

    void passwordFieldsGiveNothingAway()
    {
        // A known text on the clipboard. If it is still there at the end, neither the keys nor the
        // direct calls have replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        auto dlg = Shown(1);
        for (cuPasswordEdit* p : {dlg->txtPW, dlg->txtPW2}) {
            QTest::keyClicks(p, QStringLiteral("Geheim"));
            QCOMPARE(p->text(), QStringLiteral("Geheim"));
            QVERIFY(!p->displayText().contains(QLatin1Char('G')));
            QCOMPARE(p->contextMenuPolicy(), Qt::NoContextMenu);
            QVERIFY(!p->dragEnabled());
            // No undo history holds the typed characters; undo may at most
            // empty the field, never bring back an earlier text.
            QVERIFY(!p->isUndoAvailable());
            // Deleting a character would give an ordinary line edit something to undo, so the
            // check is made again after it.
            QTest::keyClick(p, Qt::Key_Backspace);
            QVERIFY(!p->isUndoAvailable());
            QTest::keyClick(p, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY(p->text() == QStringLiteral("Gehei") || p->text().isEmpty());
            // Undo may have left "Gehei" or nothing. Setting the text again gives the copy checks
            // a field that has something to copy, whichever it was.
            p->setText(QStringLiteral("Gehei"));
            // Neither copying nor cutting reaches the clipboard.
            p->selectAll();
            // The shortcut and the slots are tried separately, as they reach the field by
            // different ways: one as a key event, the others as direct calls.
            QTest::keyClick(p, Qt::Key_C, Qt::ControlModifier);
            p->copy();
            p->cut();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            // Some platforms have a second clipboard that takes whatever is selected. selectAll()
            // above must not have put the password there; where the platform has none there is
            // nothing to check.
            if (QGuiApplication::clipboard()->supportsSelection())
                QVERIFY(QGuiApplication::clipboard()->text(QClipboard::Selection) !=
                        QStringLiteral("Gehei"));
        }
    }

    // The toggle shows every password field in clear while it is checked or
    // held down; in clear nothing can be selected or copied either.
    void showToggle_data()
    {
        QTest::addColumn<int>("eMode");
        QTest::addColumn<bool>("fHeld");
        QTest::newRow("query, checked") << 0 << false;
        QTest::newRow("creation, checked") << 1 << false;
        QTest::newRow("change, checked") << 2 << false;
        QTest::newRow("change, held") << 2 << true;
    }
    void showToggle()
    {
        QFETCH(int, eMode);
        QFETCH(bool, fHeld);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The change needs a current password to show its third field, so one is passed in for
        // mode 2.
        auto dlg = Shown(eMode, eMode == 2 ? QStringLiteral("Alt-Kennwort") : QString());
        QList<cuPasswordEdit*> vFields;
        for (cuPasswordEdit* p : {dlg->txtPWOld, dlg->txtPW, dlg->txtPW2})
            if (p->isVisibleTo(dlg.get())) {
                QTest::keyClicks(p, QStringLiteral("Geheim7"));
                vFields << p;
            }
        // One field for the query, two for the creation and three for the change. This also makes
        // sure the checks below do not run over an empty list and pass without testing anything.
        QCOMPARE(vFields.size(), eMode + 1);
        auto shownInClear = [&] {
            for (cuPasswordEdit* p : vFields)
                if (p->displayText() != QStringLiteral("Geheim7"))
                    return false;
            return true;
        };
        // Looks for the capital G of "Geheim7", which no mask character contains. One field that
        // shows it is enough to fail.
        auto masked = [&] {
            for (cuPasswordEdit* p : vFields)
                if (p->displayText().contains(QLatin1Char('G')))
                    return false;
            return true;
        };
        QVERIFY(dlg->chkShow->isVisible());
        QVERIFY(masked());
        // On the box itself, whatever width the layout gives the toggle.
        const QPoint at(dlg->chkShow->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 1,
                        dlg->chkShow->height() / 2);
        // While the button is down the fields are already in clear. The release on the same spot
        // completes a click, so the toggle ends up checked in this branch as well and the checks
        // below fit both.
        if (fHeld) {
            QTest::mousePress(dlg->chkShow, Qt::LeftButton, {}, at);
            QVERIFY(shownInClear());
            QTest::mouseRelease(dlg->chkShow, Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(dlg->chkShow, Qt::LeftButton, {}, at);
        }
        QVERIFY(dlg->chkShow->isChecked());
        QVERIFY(shownInClear());
        // In clear the field must refuse what it refuses when masked. Ctrl+A may select nothing;
        // copying is then tried after a direct selectAll() too.
        for (cuPasswordEdit* p : vFields) {
            p->setFocus();
            QTest::keyClick(p, Qt::Key_A, Qt::ControlModifier);
            QVERIFY(!p->hasSelectedText());
            p->selectAll();
            QTest::keyClick(p, Qt::Key_C, Qt::ControlModifier);
            p->copy();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            if (QGuiApplication::clipboard()->supportsSelection())
                QVERIFY(QGuiApplication::clipboard()->text(QClipboard::Selection) !=
                        QStringLiteral("Geheim7"));
        }
        // With the keyboard alone: Space on the focused toggle.
        dlg->chkShow->setFocus();
        // The toggle was checked, so one press of Space takes the fields back to masked.
        QTest::keyClick(dlg->chkShow, Qt::Key_Space);
        QVERIFY(!dlg->chkShow->isChecked());
        QVERIFY(masked());
    }

    // A new password's strength as a bar with a German word; none for the
    // query of an existing file's password.
    void strength_data()
    {
        // sWord is the word the bar has to show, empty as long as nothing is typed. The rows
        // depend on the list of known words, so a change to that list can move a grade.
        QTest::addColumn<int>("eMode");
        QTest::addColumn<QString>("sPW");
        QTest::addColumn<QString>("sWord");
        QTest::newRow("creation, nothing typed") << 1 << ""
                                                 << "";
        QTest::newRow("digits") << 1 << "1234"
                                << "sehr schwach";
        QTest::newRow("a word for a password") << 1 << "kennwort"
                                               << "sehr schwach";
        // Weak because of the file's name: strength() opens the dialog for haushalt.qbx.
        QTest::newRow("the data file's name") << 1 << "haushalt2024"
                                              << "sehr schwach";
        QTest::newRow("random, twelve") << 1 << "t7#Kq!vZ2m@L"
                                        << "stark";
        QTest::newRow("random, twenty") << 2 << "t7#Kq!vZ2m@Lp9xW$r4N"
                                        << "sehr stark";
        // German words and names are known words, not random letters.
        QTest::newRow("a German sentence") << 1 << "Mein Hund heißt Bello"
                                           << "mittel";
        QTest::newRow("German words run together") << 1 << "KatzeundMaus"
                                                   << "sehr schwach";
        QTest::newRow("a pet name and digits") << 1 << "Schatzi123"
                                               << "sehr schwach";
        QTest::newRow("a first name and a year") << 1 << "Sabine1975"
                                                 << "sehr schwach";
        QTest::newRow("a surname and a year") << 1 << "Müller1980"
                                              << "sehr schwach";
        QTest::newRow("a greeting run together") << 1 << "LiebeGrüßevonOma"
                                                 << "schwach";
    }
    void strength()
    {
        QFETCH(int, eMode);
        QFETCH(QString, sPW);
        QFETCH(QString, sWord);
        // The change row gives no current password. That hides the first field but has no
        // influence on the bar, which rates the new password.
        auto dlg = Shown(eMode, QString(), false, QStringLiteral("/tmp/haushalt.qbx"));
        QVERIFY(dlg->barStrength->isVisible());
        dlg->txtPW->setFocus();
        // Typed where the test keyboard has the keys; umlauts as an input
        // method hands them over.
        bool fAscii = true;
        // One character of 0x80 or above, such as the ß in "heißt", sends the whole text through
        // insert() instead of the keyboard.
        for (const QChar c : sPW)
            fAscii = fAscii && c.unicode() < 0x80;
        if (fAscii)
            QTest::keyClicks(dlg->txtPW, sPW);
        else
            dlg->txtPW->insert(sPW);
        QCOMPARE(dlg->txtPW->text(), sPW);
        QCOMPARE(dlg->barStrength->text(), sWord);
        // The same estimate made outside the dialog, with the file's base name passed as an
        // additional known word. It must give the grade the dialog's word stands for; no text
        // counts as 0.
        QCOMPARE(qbx::EstimatePasswordStrength(sPW, {QStringLiteral("haushalt")}).lScore,
                 sWord.isEmpty() ? 0 : WordScore(sWord));
        // Greater grades fill more of the bar.
        QVERIFY(dlg->barStrength->value() >= (sWord.isEmpty() ? 0 : WordScore(sWord)));
        // A second dialog beside the first. The bar and its label must be hidden when an existing
        // password is asked for.
        auto query = Shown(0);
        QVERIFY(!query->barStrength->isVisible());
        QVERIFY(!query->lblStrength->isVisible());
    }

    // A weak new password is asked about once; Ja keeps it, Nein goes back to
    // the field, and a second OK with the same password keeps it then. A
    // strong one, and any password of the query, is never asked about.
    void weakQuestion_data()
    {
        // lAnswer 0 queues no answer, and the box then counts as answered with its default button,
        // Nein. lQuestions is the number expected after the first Enter; fShown turns on the clear
        // view before typing.
        QTest::addColumn<int>("eMode");
        QTest::addColumn<QString>("sPW");
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<int>("lQuestions");
        QTest::addColumn<bool>("fAcceptedAtOnce");
        QTest::addColumn<bool>("fShown");
        QTest::newRow("weak, Ja") << 1 << "1234" << int(tmfw::IdYes) << 1 << true << false;
        QTest::newRow("weak, Nein") << 1 << "1234" << int(tmfw::IdNo) << 1 << false << false;
        QTest::newRow("weak, Nein, shown in clear")
            << 1 << "1234" << int(tmfw::IdNo) << 1 << false << true;
        QTest::newRow("weak, unanswered (Nein is the default)")
            << 2 << "1234" << 0 << 1 << false << false;
        QTest::newRow("weak, unanswered, shown in clear") << 2 << "1234" << 0 << 1 << false << true;
        QTest::newRow("strong") << 1 << "t7#Kq!vZ2m@Lp9xW$r4N" << 0 << 0 << true << false;
        QTest::newRow("query, weak") << 0 << "1234" << 0 << 0 << true << false;
    }
    void weakQuestion()
    {
        QFETCH(int, eMode);
        QFETCH(QString, sPW);
        QFETCH(int, lAnswer);
        QFETCH(int, lQuestions);
        QFETCH(bool, fAcceptedAtOnce);
        QFETCH(bool, fShown);
        auto dlg = Shown(eMode, eMode == 2 ? QStringLiteral("Alt-Kennwort") : QString());
        // Set before anything is typed, so the question and the way back to the field are tested
        // in clear view as well.
        dlg->chkShow->setChecked(fShown);
        Type(*dlg, sPW, sPW, QStringLiteral("Alt-Kennwort"));
        if (lAnswer)
            Modal().vMessageAnswers.enqueue(lAnswer);
        QTest::keyClick(dlg->txtPW, Qt::Key_Return);
        QCOMPARE(WeakQuestions(), lQuestions);
        QCOMPARE(TableMessagesShown(), QList<int>{});
        if (lQuestions) {
            // "1234" has the lowest grade, so the whole wording can be compared here. MbDefButton2
            // makes Nein the default, and an accidental Enter does not keep a weak password.
            const ScriptedModal::Call c = Modal().CallsOf(QStringLiteral("MessageBox")).first();
            QCOMPARE(c.sText, QStringLiteral("Das neue Kennwort ist sehr schwach und leicht zu "
                                             "erraten.\r\n\r\nMöchten Sie es trotzdem verwenden?"));
            QCOMPARE(c.lStyle, tmfw::MbYesNo | tmfw::MbIconExclamation | tmfw::MbDefButton2);
        }
        QCOMPARE(dlg->isVisible(), !fAcceptedAtOnce);
        QCOMPARE(dlg->chkCancel->isChecked(), !fAcceptedAtOnce);
        // An accepted password has closed the dialog, so there is no field to come back to and the
        // second round is left out.
        if (fAcceptedAtOnce)
            return;
        // Back in the field, the password selected for retyping: what is
        // typed next replaces it, in clear as well as masked.
        QCOMPARE(dlg->focusWidget(), dlg->txtPW);
        QCOMPARE(dlg->txtPW->Shown(), fShown);
        // The whole password is selected, in clear view too. There Ctrl+A selects nothing, as
        // showToggle checks, but this selection is made by the dialog.
        QCOMPARE(dlg->txtPW->selectedText().size(), sPW.size());
        // Asked once: OK again keeps it.
        QTest::keyClick(dlg->txtPW2, Qt::Key_Return);
        // The number is still 1: the second Enter asked nothing, as the text had not changed since
        // the question. weakQuestionAgainAfterRetyping covers a changed text.
        QCOMPARE(WeakQuestions(), 1);
        QVERIFY(!dlg->isVisible());
        QVERIFY(!dlg->chkCancel->isChecked());
        QCOMPARE(dlg->txtPW->text(), sPW);
    }

    // Another weak password typed after Nein is asked about again.
    void weakQuestionAgainAfterRetyping()
    {
        // No answer is queued, so both questions are answered with the default, Nein, and the
        // dialog is still open at the end.
        auto dlg = Shown(1);
        Type(*dlg, QStringLiteral("1234"), QStringLiteral("1234"));
        QTest::keyClick(dlg->txtPW, Qt::Key_Return);
        // The dialog must remember which password it asked about, not merely that it asked: "abcd"
        // differs from "1234" and brings the second question.
        Type(*dlg, QStringLiteral("abcd"), QStringLiteral("abcd"));
        QTest::keyClick(dlg->txtPW, Qt::Key_Return);
        QCOMPARE(WeakQuestions(), 2);
        QVERIFY(dlg->isVisible());
    }

    // The change asks for the current password first, and checks it before
    // anything else (exact letter case); without it OK stays disabled.
    void currentPasswordFirst_data()
    {
        // vMessages is the full list of messages expected after Enter. It is also empty where OK
        // is disabled, as Enter then starts no check.
        QTest::addColumn<QString>("sOld");
        QTest::addColumn<QString>("sPW");
        QTest::addColumn<QString>("sPW2");
        QTest::addColumn<bool>("fEnabled");
        QTest::addColumn<QList<int>>("vMessages");
        // A strong password, so the weak-password question does not come between and the messages
        // can be compared exactly.
        const QString sNew = QStringLiteral("t7#Kq!vZ2m@Lp9xW$r4N");
        QTest::newRow("right") << "Alt-Kennwort" << sNew << sNew << true << QList<int>{};
        QTest::newRow("missing") << "" << sNew << sNew << false << QList<int>{};
        QTest::newRow("other letter case")
            << "alt-kennwort" << sNew << sNew << true << QList<int>{112};
        // The current password is wrong and the repeat differs. Only 112 may appear, so the check
        // stops at the first fault.
        QTest::newRow("wrong, checked before the repeat")
            << "falsch" << sNew << "anders" << true << QList<int>{112};
        QTest::newRow("right, then the repeat differs")
            << "Alt-Kennwort" << sNew << "anders" << true << QList<int>{126};
    }
    void currentPasswordFirst()
    {
        QFETCH(QString, sOld);
        QFETCH(QString, sPW);
        QFETCH(QString, sPW2);
        QFETCH(bool, fEnabled);
        QFETCH(QList<int>, vMessages);
        auto dlg = Shown(2, QStringLiteral("Alt-Kennwort"));
        QVERIFY(dlg->txtPWOld->isVisible());
        QVERIFY(dlg->lblOld->isVisible());
        // The first field the user types into.
        QTRY_COMPARE(QApplication::focusWidget(), dlg->txtPWOld);
        QTest::keyClicks(dlg->txtPWOld, sOld);
        // Tab has to lead from the current password to the new one and on to the repeat, the order
        // in which the fields are filled.
        QTest::keyClick(dlg->txtPWOld, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dlg->txtPW);
        QTest::keyClicks(dlg->txtPW, sPW);
        QTest::keyClick(dlg->txtPW, Qt::Key_Tab);
        QTest::keyClicks(dlg->txtPW2, sPW2);
        QCOMPARE(dlg->cmdOK->isEnabled(), fEnabled);
        QTest::keyClick(dlg->txtPW2, Qt::Key_Return);
        QCOMPARE(MessagesShown(), vMessages);
        // The dialog closes in one case only, an enabled OK without a message.
        QCOMPARE(dlg->isVisible(), !(fEnabled && vMessages.isEmpty()));
        // After a wrong current password the cursor is back in that field with its whole text
        // selected, so the next attempt replaces it.
        if (vMessages == QList<int>{112}) {
            QCOMPARE(dlg->focusWidget(), dlg->txtPWOld);
            QCOMPARE(dlg->txtPWOld->selectedText().size(), sOld.size());
        }
        // The current password never goes back through the seam.
        QVariantMap v;
        // Done in every row, also while the dialog is still open after a refusal. The current
        // password may show up neither under its old key nor as the new password.
        dlg->ToSeam(v);
        QVERIFY(!v.contains(QStringLiteral("sPW")));
        QVERIFY(v.value(QStringLiteral("txtPW")).toString() != QStringLiteral("Alt-Kennwort"));
    }

    // Open data without a password (a plain-text import) have no current
    // password to ask for.
    void changeWithoutCurrentPassword()
    {
        // An empty current password hides the field, and OK then depends on the other two alone;
        // the four-argument form of Type is not needed.
        auto dlg = Shown(2, QString());
        QVERIFY(!dlg->txtPWOld->isVisible());
        const QString sNew = QStringLiteral("t7#Kq!vZ2m@Lp9xW$r4N");
        Type(*dlg, sNew, sNew);
        QVERIFY(dlg->cmdOK->isEnabled());
        dlg->cmdOK->click();
        QVERIFY(!dlg->isVisible());
        QVERIFY(!dlg->chkCancel->isChecked());
    }

    // The password leaves through the seam as a copy of its own; the text
    // the fields held is overwritten when the dialog goes (a string that
    // shares the field's buffer shows it), and so is a field emptied when
    // another data file is chosen.
    // The list of German words is there and counts as a list of words.
    void germanWordsAreKnown()
    {
        // Guards against a list that is missing or cut short, in which case the estimates would
        // still run but rate German words as random letters.
        QVERIFY(qbx::GermanWordCount() > 1000);
        // Capital letters and an ß are among the words, so looking them up must cope with both.
        for (const QString& sWord : {QStringLiteral("sommer"), QStringLiteral("Bello"),
                                     QStringLiteral("Sabine"), QStringLiteral("heißt")})
            QVERIFY2(qbx::EstimatePasswordStrength(sWord).rBits < 20.0, qPrintable(sWord));
    }

    // The labels and the strength's word read on light and dark palettes:
    // their colours come from the palette (WCAG contrast of at least 4.5).
    void coloursReadOnEveryPalette_data()
    {
        QTest::addColumn<bool>("fDark");
        QTest::addColumn<QString>("sPW");
        // By the table of strength the first is "sehr schwach", the fourth "stark" and the last
        // "sehr stark", so the bar's colours are measured at different grades.
        const QStringList vPasswords = {QStringLiteral("1234"), QStringLiteral("kennwort7x"),
                                        QStringLiteral("t7#Kq!vZ2"), QStringLiteral("t7#Kq!vZ2m@L"),
                                        QStringLiteral("t7#Kq!vZ2m@Lp9xW$r4N")};
        // Two palettes with five passwords each make ten rows, named like "dark, 1234" so that a
        // failure names its case.
        for (const bool fDark : {false, true})
            for (const QString& sPW : vPasswords)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    fDark ? QStringLiteral("dark") : QStringLiteral("light"), sPW)))
                    << fDark << sPW;
    }
    void coloursReadOnEveryPalette()
    {
        QFETCH(bool, fDark);
        QFETCH(QString, sPW);
        QPalette pal;
        // The test palettes read well themselves: dark window 0x30 against text 0xE8 comes to
        // about 10.8. A value below 4.5 therefore comes from a colour the dialog chose. Neither
        // branch sets Highlight.
        if (fDark) {
            pal.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
            pal.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xE8));
            pal.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
            pal.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
            pal.setColor(QPalette::Button, QColor(0x38, 0x38, 0x38));
            pal.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
            pal.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
        } else {
            pal.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
            pal.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
            pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
            pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
            pal.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
        }
        // Built by hand instead of through Shown, because the palette has to be in place before
        // pubInit and show().
        auto dlg = std::make_unique<frmPassword>();
        dlg->setPalette(pal);
        dlg->pubInit(QStringLiteral("/tmp/a.qbx"), QString(), QString(), qbx::ePasswordMode::Create,
                     false);
        dlg->show();
        // foregroundRole() gives the role the label really draws its text with. It is compared
        // with the dialog's window colour, on which the labels stand.
        for (QLabel* p : {dlg->Label1, dlg->lblFile, dlg->lblPath, dlg->lblLabel})
            QVERIFY2(Contrast(p->palette().color(p->foregroundRole()),
                              dlg->palette().color(QPalette::Window)) >= 4.5,
                     qPrintable(p->objectName()));
        dlg->txtPW->insert(sPW);
        // Read after the password is typed, as the bar may change its colours with the grade. The
        // word is measured on both grounds it can lie on, the filled part and the empty part.
        const QPalette bar = dlg->barStrength->palette();
        QVERIFY2(Contrast(bar.color(QPalette::Highlight), bar.color(QPalette::HighlightedText)) >=
                     4.5,
                 qPrintable(dlg->barStrength->text()));
        // The part of the bar not yet filled shows the word on the field's
        // own colours.
        QVERIFY(Contrast(bar.color(QPalette::Base), bar.color(QPalette::Text)) >= 4.5);
    }

    // A reason given (a reload, a merge) stands where the usual prompt
    // stands, whole, and with no empty room below it.
    void reasonInPlaceOfThePrompt_data()
    {
        // An empty sReason means that the usual prompt must appear. The long texts need several
        // lines, which tests the height the label is given.
        QTest::addColumn<int>("eMode");
        QTest::addColumn<QString>("sReason");
        QTest::newRow("no reason") << 0 << QString();
        QTest::newRow("one line") << 0 << QStringLiteral("Bitte das Kennwort der anderen Datei.");
        QTest::newRow("long") << 0
                              << QStringLiteral(
                                     "Die Datendatei wurde auf einem anderen Rechner mit einem "
                                     "anderen Kennwort gespeichert. Geben Sie bitte das Kennwort "
                                     "ein, mit dem sie dort gespeichert wurde, damit die "
                                     "Einträge zusammengeführt werden können.");
        QTest::newRow("long, creation")
            << 1
            << QStringLiteral("Die Einträge werden in eine neue Datendatei "
                              "übernommen, die ein eigenes Kennwort bekommt; "
                              "es wird zweimal eingegeben.");
    }
    void reasonInPlaceOfThePrompt()
    {
        QFETCH(int, eMode);
        QFETCH(QString, sReason);
        qbx::PasswordForm form;
        form.sDataFile = QStringLiteral("/tmp/a.qbx");
        form.eMode = qbx::ePasswordMode(eMode);
        form.sReason = sReason;
        const std::unique_ptr<frmPassword> dlg = frmPassword::FromForm(form);
        dlg->show();
        // The table has only the modes 0 and 1, so two prompts are enough. The change with its own
        // prompt is not among the rows.
        const QString sPrompt = fwGetMsg(eMode == 1 ? 109 : 119);
        QCOMPARE(dlg->lblLabel->text(), sReason.isEmpty() ? sPrompt : sReason);
        // No other line of the dialog says what the prompt says.
        for (QLabel* p : dlg->findChildren<QLabel*>())
            if (p != dlg->lblLabel && p->isVisible())
                QVERIFY2(p->text() != sPrompt, qPrintable(p->objectName()));
        // The height the text takes when wrapped at the label's present width. The rectangle is
        // made so tall that its height sets no limit. It has to be measured after show(), when the
        // layout has given the label its width.
        const int lNeeded = dlg->lblLabel->fontMetrics()
                                .boundingRect(QRect(0, 0, dlg->lblLabel->width(), 100000),
                                              Qt::TextWordWrap, dlg->lblLabel->text())
                                .height();
        QVERIFY2(dlg->lblLabel->height() >= lNeeded,
                 qPrintable(QStringLiteral("%1 < %2").arg(dlg->lblLabel->height()).arg(lNeeded)));
        // No more than the text needs and half a line, or the prompt's least
        // height of three lines when the text is shorter.
        const int lLine = dlg->lblLabel->fontMetrics().lineSpacing();
        // The upper bound for the label's height. With lines of 16 pixels, a text of 16 gives
        // max(16 + 8, 48) = 48, and one of 80 gives max(80 + 8, 48) = 88.
        const int lLeast = qMax(lNeeded + lLine / 2, lLine * 3);
        QVERIFY2(dlg->lblLabel->height() <= lLeast,
                 qPrintable(QStringLiteral("%1 > %2").arg(dlg->lblLabel->height()).arg(lLeast)));
        // From the lower edge of the label to the upper edge of the password field, both in the
        // dialog's coordinates. A negative value would mean that they overlap, a large one that
        // empty room is left below the text.
        const int lGap = dlg->txtPW->mapTo(dlg.get(), QPoint(0, 0)).y() -
                         dlg->lblLabel->mapTo(dlg.get(), QPoint(0, dlg->lblLabel->height())).y();
        QVERIFY2(lGap >= 0 && lGap <= 2 * dlg->layout()->spacing() + 12,
                 qPrintable(QString::number(lGap)));
        QVERIFY(dlg->rect().contains(
            QRect(dlg->cmdOK->mapTo(dlg.get(), QPoint(0, 0)), dlg->cmdOK->size())));
    }

    // The file's name stands out above its full path, for a file handed over
    // from the desktop as for any other.
    void fileNameStandsOut_data()
    {
        QTest::addColumn<QString>("sPath");
        QTest::addColumn<QString>("sName");
        // The second row has a space in the file's name and a "!" in a directory. The name is
        // expected with its ending, not just as the base name.
        QTest::newRow("short") << "/tmp/a.qbx"
                               << "a.qbx";
        QTest::newRow("deep") << "/home/anna/Dokumente/Quillbox!/Privat/Haushalt 2024.qbx"
                              << "Haushalt 2024.qbx";
    }
    void fileNameStandsOut()
    {
        QFETCH(QString, sPath);
        QFETCH(QString, sName);
        auto dlg = Shown(0, QString(), false, sPath);
        QCOMPARE(dlg->lblFile->text(), sName);
        QVERIFY(dlg->lblFile->isVisible());
        QVERIFY(dlg->lblFile->font().bold());
        // Both sizes are in points. For a font set in pixels pointSizeF() gives -1, so the name's
        // font has to be sized in points for this to hold.
        QVERIFY(dlg->lblFile->font().pointSizeF() > dlg->lblPath->font().pointSizeF());
        QCOMPARE(dlg->lblPath->toolTip(), sPath);
        // y grows downwards, so the smaller value is the higher line.
        QVERIFY(dlg->lblFile->mapTo(dlg.get(), QPoint(0, 0)).y() <
                dlg->lblPath->mapTo(dlg.get(), QPoint(0, 0)).y());
    }

    void passwordFieldsAreWipedWhenTheDialogGoes()
    {
        QVariantMap v{{QStringLiteral("sDataFile"), Path(QStringLiteral("a.qbx"))},
                      {QStringLiteral("sPW"), QString()},
                      {QStringLiteral("sSalt"), Salt},
                      {QStringLiteral("eMode"), 1},
                      {QStringLiteral("fAllowBrowseButton"), false}};
        // Made through the seam because the test follows the password out of it as well. It is
        // held by a pointer so that the dialog can be destroyed in the middle of the test.
        std::unique_ptr<frmPassword> pDlg = frmPassword::FromSeam(v);
        pDlg->show();
        QTest::keyClicks(pDlg->txtPW, QStringLiteral("Geheim"));
        QTest::keyClicks(pDlg->txtPW2, QStringLiteral("Geheim"));
        // QString copies share their buffer until one is changed. These two watch the fields'
        // memory and must not be modified, as that would give them a buffer of their own.
        const QString sHeld = pDlg->txtPW->text();
        const QString sHeld2 = pDlg->txtPW2->text();
        Modal().vMessageAnswers.enqueue(tmfw::IdYes); // keep the weak password
        QTest::mouseClick(pDlg->cmdOK, Qt::LeftButton);
        // Has to come before reset(), and must store a deep copy: a shared one would be
        // overwritten together with the field, and the comparison with "Geheim" below would find
        // zeros.
        pDlg->ToSeam(v);
        pDlg.reset();
        QCOMPARE(v.value(QStringLiteral("txtPW")).toString(), QStringLiteral("Geheim"));
        // The six characters of "Geheim", each overwritten with zero in the shared buffer. Had the
        // field merely let go of its text, the copy would still read "Geheim".
        QCOMPARE(sHeld, QString(6, QChar(0)));
        QCOMPARE(sHeld2, QString(6, QChar(0)));

        cuPasswordEdit edit;
        QTest::keyClicks(&edit, QStringLiteral("Geheim"));
        const QString sTyped = edit.text();
        // The same on a field that lives on. It must be empty afterwards, with nothing to undo,
        // and the buffer held by sTyped overwritten.
        edit.Wipe();
        QVERIFY(edit.text().isEmpty());
        QVERIFY(!edit.isUndoAvailable());
        QCOMPARE(sTyped, QString(6, QChar(0)));
    }
};

QBX_TEST_MAIN(TestPassword)
#include "tst_password.moc"
