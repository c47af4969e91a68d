// The password dialog: its modes, the OK button, the checks in their order,
// cancelling, switching files through the recent list or the open dialog,
// the seam's values, and password fields that give nothing away.
#include "ProgramTestUtil.h"

#include "cuPasswordEdit.h"
#include "frmPassword.h"
#include "mCommon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace qbxtest;

namespace {

const QString Salt = QStringLiteral("AbCdEfGhIj");
const QString VerifierMark = QStringLiteral("<verifier of Geheim>");

} // namespace

class TestPassword : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_pStore;
    QTemporaryDir m_dir;
    QString m_sVerifier;

    QString Path(const QString& sName) const { return m_dir.filePath(sName); }

    std::unique_ptr<frmPassword> Shown(int eMode, const QString& sPW = QString(),
                                       bool fBrowse = false,
                                       const QString& sFile = QStringLiteral("/tmp/a.qbx"))
    {
        auto pDlg = std::make_unique<frmPassword>();
        pDlg->pubInit(sFile, sPW == VerifierMark ? m_sVerifier : sPW, eMode == 0 ? Salt : QString(),
                      eMode, fBrowse);
        pDlg->show();
        return pDlg;
    }

    static void Type(frmPassword& dlg, const QString& sPW, const QString& sPW2)
    {
        dlg.txtPW->clear();
        dlg.txtPW2->clear();
        // As typed; insert() also takes what the test keyboard does not have.
        dlg.txtPW->insert(sPW);
        if (dlg.txtPW2->isVisibleTo(&dlg))
            dlg.txtPW2->insert(sPW2);
    }

private slots:
    void initTestCase()
    {
        m_pStore = std::make_unique<SettingsStore>();
        m_sVerifier = pDataFileParser::PWVerifier(QStringLiteral("Geheim"), Salt);
    }
    void cleanupTestCase() { m_pStore.reset(); }
    void init()
    {
        Modal().Reset();
        m_pStore->Clear();
    }

    void modes_data()
    {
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
        const QString sFile = Path(QStringLiteral("ein/sehr/langer/ordnername/für/die/daten.qbx"));
        auto dlg = Shown(eMode, QString(), fBrowse, sFile);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Quillbox! - Kennwort"));
        // Without an owner a window of its own, with its own taskbar entry and
        // no close button.
        QCOMPARE(dlg->windowType(), Qt::Window);
        QVERIFY(!(dlg->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dlg->lblLabel->text(), fwGetMsg(lPrompt));
        QCOMPARE(dlg->lbl2->isVisibleTo(dlg.get()), eMode != 0);
        QCOMPARE(dlg->txtPW2->isVisibleTo(dlg.get()), eMode != 0);
        QCOMPARE(dlg->cmdMenu->isVisibleTo(dlg.get()), fBrowse);
        QCOMPARE(dlg->lblPathTag(), sFile);
        QCOMPARE(dlg->lblPath->toolTip(), sFile);
        // The label shows the path shortened to its width, the file name kept.
        QVERIFY(dlg->lblPath->text().endsWith(QStringLiteral("/daten.qbx")));
        QVERIFY(dlg->lblPath->fontMetrics().horizontalAdvance(dlg->lblPath->text()) <=
                dlg->lblPath->contentsRect().width());
        QVERIFY(!dlg->cmdOK->isEnabled());
        QVERIFY(dlg->cmdOK->isDefault());
        QVERIFY(dlg->chkCancel->isChecked());
        QVERIFY(!dlg->chkReload->isChecked());
        QVERIFY(!dlg->chkNewDataFile->isChecked());
        // Nothing of the dialog's own may lie outside it.
        for (QWidget* p : {static_cast<QWidget*>(dlg->cmdOK), static_cast<QWidget*>(dlg->cmdCancel),
                           static_cast<QWidget*>(dlg->txtPW), static_cast<QWidget*>(dlg->lblLabel)})
            QVERIFY(dlg->rect().contains(QRect(p->mapTo(dlg.get(), QPoint(0, 0)), p->size())));
    }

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
        QTest::keyClicks(dlg->txtPW2, sPW2);
        QTest::keyClicks(dlg->txtPW, sPW);
        QCOMPARE(dlg->cmdOK->isEnabled(), fEnabled);
        // Enter presses OK only when it is enabled.
        QTest::keyClick(dlg->txtPW, Qt::Key_Return);
        QCOMPARE(dlg->isVisible(), !fEnabled);
    }

    void checks_data()
    {
        QTest::addColumn<int>("eMode");
        QTest::addColumn<QString>("sStored");
        QTest::addColumn<QString>("sPW");
        QTest::addColumn<QString>("sPW2");
        QTest::addColumn<int>("lMessage");
        QTest::addColumn<int>("lStyle");
        QTest::addColumn<QString>("sFocus");

        const QString s99(99, QLatin1Char('a'));
        const QString s100(100, QLatin1Char('a'));
        QTest::newRow("99 characters accepted") << 1 << "" << s99 << s99 << 0 << 0 << "";
        QTest::newRow("100 characters refused") << 1 << "" << s100 << s100 << 124 << 16 << "txtPW";
        QTest::newRow("100 characters refused before the repeat check")
            << 1 << "" << s100 << "b" << 124 << 16 << "txtPW";
        QTest::newRow("99 umlauts accepted")
            << 1 << "" << QString(99, QChar(0xE4)) << QString(99, QChar(0xE4)) << 0 << 0 << "";
        QTest::newRow("change to the current password in other letter case")
            << 2 << "Geheim"
            << "gEHEIM"
            << "gEHEIM" << 125 << 48 << "txtPW";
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
        Type(*dlg, sPW, sPW2);
        dlg->cmdOK->click();
        const QList<int> vShown = MessagesShown();
        if (lMessage == 0) {
            QCOMPARE(vShown, QList<int>{});
            QVERIFY(!dlg->isVisible());
            QCOMPARE(dlg->result(), int(QDialog::Accepted));
            QVERIFY(!dlg->chkCancel->isChecked());
            QCOMPARE(dlg->txtPW->text(), sPW);
        } else {
            QCOMPARE(vShown, QList<int>{lMessage});
            QCOMPARE(Modal().vCalls.last().lStyle, lStyle);
            QCOMPARE(Modal().vCalls.last().sTitle, qbx::AppTitle);
            QVERIFY(dlg->isVisible());
            QVERIFY(dlg->chkCancel->isChecked());
            QCOMPARE(dlg->focusWidget()->objectName(), sFocus);
            // The typed text stays for correcting.
            QCOMPARE(dlg->txtPW->text(), sPW);
        }
    }

    void wrongPasswordMayBeRetriedWithoutLimit()
    {
        auto dlg = Shown(0, VerifierMark, true);
        for (const QString& s :
             {QStringLiteral("a"), QStringLiteral("GEHEIM"), QStringLiteral("b")}) {
            Type(*dlg, s, QString());
            dlg->cmdOK->click();
            QVERIFY(dlg->isVisible());
        }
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
        QTest::addColumn<int>("lItem"); // 1 the file shown, 2 another, 3 a missing one
        QTest::addColumn<int>("lAnswer");
        QTest::addColumn<QList<int>>("vMessages");
        QTest::addColumn<bool>("fReload");
        QTest::addColumn<int>("lCountAfter");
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

        const QString sShown = Path(QStringLiteral("shown.qbx"));
        const QString sOther = Path(QStringLiteral("other.qbx"));
        const QString sGone = Path(QStringLiteral("gone.qbx"));
        QVERIFY(WritePlainDataFile(sShown));
        QVERIFY(WritePlainDataFile(sOther));
        tmfw::IRecentFiles& recent = AppEx()->RecentFiles();
        for (const QString& s : {sGone, sOther, sShown})
            recent.Add(s);
        if (lAnswer)
            Modal().vMessageAnswers.enqueue(lAnswer);

        auto dlg = Shown(0, VerifierMark, true, sShown);
        Type(*dlg, QStringLiteral("typed"), QString());
        dlg->cmdMenu->click();
        QVERIFY(dlg->cRecent->isVisible());
        QVERIFY(dlg->cRecent_List[1]->isChecked());
        QVERIFY(!dlg->cRecent_List[2]->isChecked());
        QVERIFY(dlg->cRecent_List[2]->text().contains(sOther));
        QVERIFY(!dlg->cRecent_List[4]->isVisible());
        dlg->cRecent->hide();

        dlg->cRecent_List[lItem]->trigger();
        QCOMPARE(MessagesShown(), vMessages);
        QCOMPARE(dlg->isVisible(), !fReload);
        QCOMPARE(dlg->chkReload->isChecked(), fReload);
        QCOMPARE(recent.Count(), lCountAfter);
        if (fReload) {
            QCOMPARE(dlg->lblPathTag(), sOther);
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
        Modal().vFileAnswers.enqueue(sChosen.isEmpty() ? QString() : Path(sChosen));
        auto dlg = Shown(0, VerifierMark, true, sShown);
        dlg->cRecent_Browse->trigger();

        const QList<ScriptedModal::Call> vDialogs = Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs[0].sText, fwGetMsg(142));
        QCOMPARE(vDialogs[0].lStyle, 6148);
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
        QWidget owner;
        QVariantMap v{{"sDataFile", QStringLiteral("/tmp/b.qbx")},
                      {"sPW", QStringLiteral("Alt-1")},
                      {"sSalt", QString()},
                      {"eMode", 2},
                      {"fAllowBrowseButton", false},
                      {"pOwner", QVariant::fromValue<QObject*>(&owner)}};
        const std::unique_ptr<frmPassword> dlg = frmPassword::FromSeam(v);
        QCOMPARE(dlg->parentWidget(), &owner);
        QCOMPARE(dlg->windowType(), Qt::Dialog);
        dlg->show();
        Type(*dlg, QStringLiteral("Neu-2"), QStringLiteral("Neu-2"));
        if (fConfirm)
            dlg->cmdOK->click();
        else
            dlg->cmdCancel->click();
        dlg->ToSeam(v);
        QCOMPARE(v.value("chkCancel").toBool(), !fConfirm);
        QCOMPARE(v.value("chkReload").toBool(), false);
        QCOMPARE(v.value("chkNewDataFile").toBool(), false);
        QCOMPARE(v.value("lblPathTag").toString(), QStringLiteral("/tmp/b.qbx"));
        QCOMPARE(v.value("txtPW").toString(), fConfirm ? QStringLiteral("Neu-2") : QString());
        QVERIFY(!v.contains("txtPW") || fConfirm);
        QVERIFY(!v.contains("sPW"));
    }

    void passwordFieldsGiveNothingAway()
    {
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
            QTest::keyClick(p, Qt::Key_Backspace);
            QVERIFY(!p->isUndoAvailable());
            QTest::keyClick(p, Qt::Key_Z, Qt::ControlModifier);
            QVERIFY(p->text() == QStringLiteral("Gehei") || p->text().isEmpty());
            p->setText(QStringLiteral("Gehei"));
            // Neither copying nor cutting reaches the clipboard.
            p->selectAll();
            QTest::keyClick(p, Qt::Key_C, Qt::ControlModifier);
            p->copy();
            p->cut();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            if (QGuiApplication::clipboard()->supportsSelection())
                QVERIFY(QGuiApplication::clipboard()->text(QClipboard::Selection) !=
                        QStringLiteral("Gehei"));
        }
    }

    // The password leaves through the seam as a copy of its own; the text
    // the fields held is overwritten when the dialog goes (a string that
    // shares the field's buffer shows it), and so is a field emptied when
    // another data file is chosen.
    void passwordFieldsAreWipedWhenTheDialogGoes()
    {
        QVariantMap v{{QStringLiteral("sDataFile"), Path(QStringLiteral("a.qbx"))},
                      {QStringLiteral("sPW"), QString()},
                      {QStringLiteral("sSalt"), Salt},
                      {QStringLiteral("eMode"), 1},
                      {QStringLiteral("fAllowBrowseButton"), false}};
        std::unique_ptr<frmPassword> pDlg = frmPassword::FromSeam(v);
        pDlg->show();
        QTest::keyClicks(pDlg->txtPW, QStringLiteral("Geheim"));
        QTest::keyClicks(pDlg->txtPW2, QStringLiteral("Geheim"));
        const QString sHeld = pDlg->txtPW->text();
        const QString sHeld2 = pDlg->txtPW2->text();
        QTest::mouseClick(pDlg->cmdOK, Qt::LeftButton);
        pDlg->ToSeam(v);
        pDlg.reset();
        QCOMPARE(v.value(QStringLiteral("txtPW")).toString(), QStringLiteral("Geheim"));
        QCOMPARE(sHeld, QString(6, QChar(0)));
        QCOMPARE(sHeld2, QString(6, QChar(0)));

        cuPasswordEdit edit;
        QTest::keyClicks(&edit, QStringLiteral("Geheim"));
        const QString sTyped = edit.text();
        edit.Wipe();
        QVERIFY(edit.text().isEmpty());
        QVERIFY(!edit.isUndoAvailable());
        QCOMPARE(sTyped, QString(6, QChar(0)));
    }
};

QBX_TEST_MAIN(TestPassword)
#include "tst_password.moc"
