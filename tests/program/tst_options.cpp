// "Optionen": every mnemonic leads to one control only, and one of them
// cancels the dialog.
#include "ProgramTestUtil.h"

#include "frmOptions.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

using namespace qbxtest;

// Checks the dialog frmOptions through its live widgets. One test gathers the mnemonics of its
// buttons and buddy labels and looks for clashes; the other clicks OK and Abbrechen and compares
// shortcut and result. Each run builds a dialog of its own, so no state passes between them.
class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void mnemonicsAreUnique()
    {
        frmOptions dlg;
        QHash<QKeySequence, QString> vOwners;
        int nControls = 0;
        // A text without a mnemonic returns early and is not counted. A clash marks the test as
        // failed but leaves just this lambda, so the loops below go on.
        auto note = [&](const QString& sText) {
            const QKeySequence key = QKeySequence::mnemonic(sText);
            if (key.isEmpty())
                return;
            ++nControls;
            QVERIFY2(!vOwners.contains(key), qPrintable(vOwners.value(key) + " / " + sText));
            vOwners.insert(key, sText);
        };
        for (QAbstractButton* p : dlg.findChildren<QAbstractButton*>())
            note(p->text());
        // A label's mnemonic moves the focus to its buddy; a label without one has no control to
        // lead to.
        for (QLabel* p : dlg.findChildren<QLabel*>())
            if (p->buddy())
                note(p->text());
        // Two spin boxes, four check boxes and the two buttons.
        QCOMPARE(nControls, 8);
    }

    void cancelHasAMnemonic_data()
    {
        QTest::addColumn<int>("eButton");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("OK") << int(QDialogButtonBox::Ok) << QKeySequence(Qt::ALT | Qt::Key_O);
        QTest::newRow("Abbrechen")
            << int(QDialogButtonBox::Cancel) << QKeySequence(Qt::ALT | Qt::Key_A);
    }
    void cancelHasAMnemonic()
    {
        QFETCH(int, eButton);
        QFETCH(QKeySequence, key);
        frmOptions dlg;
        dlg.show();
        QPushButton* pButton = dlg.cmdButtons->button(QDialogButtonBox::StandardButton(eButton));
        QVERIFY(pButton);
        QCOMPARE(pButton->shortcut(), key);
        // The button answers as it says.
        pButton->click();
        QCOMPARE(dlg.result(),
                 eButton == QDialogButtonBox::Ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
};

QBX_TEST_MAIN(TestOptions)

#include "tst_options.moc"
