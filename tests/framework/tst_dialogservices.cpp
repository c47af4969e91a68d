// File dialogs with their shared start folder, and the font dialog, both
// answered by the scripted modal handler.
#include "TestEnv.h"

#include "muFwHlp.h"

#include <QFont>
#include <QFontInfo>
#include <QtTest>

using namespace tmfw;

class TestDialogServices : public QObject
{
    Q_OBJECT

    IFileDialogs& Dialogs() { return fwApp()->Library().FileDialogs(); }

private slots:
    // The handler is shared between tests. Answers left in its queue or calls left in its record
    // would shift the counts and indexes checked below.
    void init() { qbxtest::Modal().Reset(); }

    void fileDialogsShareOneStartFolder()
    {
        // Both calls must give the same object, or a folder remembered by one dialog would be lost
        // to the next.
        QCOMPARE(&Dialogs(), &fwApp()->Library().FileDialogs());
        Dialogs().SetInitialFolder(QStringLiteral("/start"));
        const QString sFilter = QStringLiteral("Quillbox! Datendateien (*.qbx)|*.qbx");

        // An empty start folder means the shared one; a cancel changes nothing.
        QCOMPARE(Dialogs().OpenFile(QString(), QString(), QStringLiteral("Datendatei öffnen"),
                                    sFilter, nullptr, 6148),
                 QString());
        // No answer was queued, which the handler treats as a cancel: the path comes back empty
        // and the folder stays.
        QCOMPARE(Dialogs().InitialFolder(), QStringLiteral("/start"));

        qbxtest::Modal().vFileAnswers.enqueue(QStringLiteral("/home/anna/Daten/neu.qbx"));
        QCOMPARE(Dialogs().SaveFile(QString(), QStringLiteral("default.qbx"),
                                    QStringLiteral("Neue Datendatei"), sFilter, nullptr, 2054),
                 QStringLiteral("/home/anna/Daten/neu.qbx"));
        QCOMPARE(Dialogs().InitialFolder(), QStringLiteral("/home/anna/Daten"));

        // A given start folder is used for this dialog; the chosen file's folder
        // becomes the shared one.
        qbxtest::Modal().vFileAnswers.enqueue(QStringLiteral("/srv/export/liste.txt"));
        // The folder passed here differs from both the shared one and the answer's, so the checks
        // can tell the three apart. Afterwards "/srv/export/liste.txt" leaves "/srv/export" as the
        // shared folder.
        Dialogs().SaveFile(QStringLiteral("/home/anna/Texte"), QStringLiteral("liste.txt"),
                           QStringLiteral("Export"), QStringLiteral("Textdateien (*.txt)|*.txt"),
                           nullptr, 2054);
        QCOMPARE(Dialogs().InitialFolder(), QStringLiteral("/srv/export"));

        // Calls are recorded in order and the cancelled one counts too: index 0 is the open
        // dialog, 1 and 2 are the saves.
        const QList<ScriptedModal::Call> vCalls =
            qbxtest::Modal().CallsOf(QStringLiteral("FileDialog"));
        QCOMPARE(vCalls.size(), 3);
        QCOMPARE(vCalls[0].vData.value(QStringLiteral("fSave")).toBool(), false);
        QCOMPARE(vCalls[0].vData.value(QStringLiteral("sFolder")).toString(),
                 QStringLiteral("/start"));
        QCOMPARE(vCalls[0].vData.value(QStringLiteral("sFilter")).toString(), sFilter);
        QCOMPARE(vCalls[0].lStyle, 6148);
        QCOMPARE(vCalls[0].sText, QStringLiteral("Datendatei öffnen"));
        QCOMPARE(vCalls[1].vData.value(QStringLiteral("fSave")).toBool(), true);
        // Still "/start", because the cancel before it changed nothing and this dialog's own
        // answer moved the folder only afterwards.
        QCOMPARE(vCalls[1].vData.value(QStringLiteral("sFolder")).toString(),
                 QStringLiteral("/start"));
        QCOMPARE(vCalls[1].vData.value(QStringLiteral("sFileName")).toString(),
                 QStringLiteral("default.qbx"));
        QCOMPARE(vCalls[1].lStyle, 2054);
        QCOMPARE(vCalls[2].vData.value(QStringLiteral("sFolder")).toString(),
                 QStringLiteral("/home/anna/Texte"));
    }

    void fontDialogReturnsTheChoice_data()
    {
        QTest::addColumn<bool>("fConfirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void fontDialogReturnsTheChoice()
    {
        QFETCH(bool, fConfirm);
        std::unique_ptr<IFontDialog> pDlg = fwApp()->Dialogs().NewFontDialog();
        pDlg->SetTitle(QStringLiteral("Wählen Sie die Schriftart Liste"));
        pDlg->SetStyle(8 + 16);
        pDlg->SetFontName(QStringLiteral("Tahoma"));
        pDlg->SetFontSize(8);
        pDlg->SetOptionC(true);
        pDlg->SetOptionB(false);
        pDlg->SetOptionA(true);
        // One answer is queued in either case; an empty optional stands for an explicit cancel.
        if (fConfirm)
            qbxtest::Modal().vFontAnswers.enqueue(
                FontChoice{QString(), QStringLiteral("Courier"), 12, 4, nullptr});
        else
            qbxtest::Modal().vFontAnswers.enqueue(std::nullopt);

        QCOMPARE(pDlg->Show(), fConfirm);
        const QList<ScriptedModal::Call> vCalls =
            qbxtest::Modal().CallsOf(QStringLiteral("FontDialog"));
        QCOMPARE(vCalls.size(), 1);
        QCOMPARE(vCalls[0].sText, QStringLiteral("Wählen Sie die Schriftart Liste"));
        // 8 + 16 from SetStyle(), handed on unchanged.
        QCOMPARE(vCalls[0].lStyle, 24);
        // The dialog opens on the font really used for "Tahoma" (the font
        // itself, or fontconfig's substitute where it is not installed).
        QCOMPARE(vCalls[0].vData.value(QStringLiteral("sName")).toString(),
                 QFontInfo(QFont(QStringLiteral("Tahoma"), 8)).family());
        // Only the family may be substituted; the size arrives as it was set.
        QCOMPARE(vCalls[0].vData.value(QStringLiteral("lSize")).toInt(), 8);

        // A cancel leaves the name as it was set, "Tahoma", even if the dialog was opened on a
        // substitute family.
        QCOMPARE(pDlg->FontName(), fConfirm ? QStringLiteral("Courier") : QStringLiteral("Tahoma"));
        QCOMPARE(pDlg->FontSize(), fConfirm ? 12 : 8);
        // The chosen style replaces the old one and is not merged into it: 4 after a confirm,
        // where combining the bits with 24 would give 28.
        QCOMPARE(pDlg->Style(), fConfirm ? 4 : 24);
    }
};

QBX_TEST_MAIN(TestDialogServices)
#include "tst_dialogservices.moc"
