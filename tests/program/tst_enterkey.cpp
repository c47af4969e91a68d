// Enter in a field of the password dialog and of "Optionen" presses the
// dialog's default button, also under the GTK platform theme, which names
// Enter a key that presses buttons: a plain QGroupBox then takes it for its
// check box, and the dialog never sees it. With an X display at hand the run
// asks for that theme (Debian: qt6-gtk-platformtheme, which needs a display to
// start even though these windows stay offscreen); without it the dialogs are
// still checked under Qt's own theme.
#include "ProgramTestUtil.h"

#include "cuGroupBox.h"
#include "cuPasswordEdit.h"
#include "frmOptions.h"
#include "frmPassword.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace qbxtest;

namespace {

// A dialog with a field in a group box and a default button, as the program's
// dialogs are built.
struct BoxedField
{
    QDialog dlg;
    QLineEdit* pEdit = nullptr;
    explicit BoxedField(bool fOwnBox)
    {
        QGroupBox* pBox = fOwnBox ? new cuGroupBox(&dlg) : new QGroupBox(&dlg);
        pEdit = new QLineEdit(pBox);
        auto* pOK = new QPushButton(QStringLiteral("&OK"), pBox);
        pOK->setDefault(true);
        QObject::connect(pOK, &QPushButton::clicked, &dlg, &QDialog::accept);
        auto* pInner = new QVBoxLayout(pBox);
        pInner->addWidget(pEdit);
        pInner->addWidget(pOK);
        auto* pOuter = new QVBoxLayout(&dlg);
        pOuter->addWidget(pBox);
        dlg.show();
        pEdit->setFocus();
    }
};

bool GtkThemeTakesEnter()
{
    BoxedField plain(false);
    QTest::keyClick(plain.pEdit, Qt::Key_Return);
    return plain.dlg.isVisible();
}

} // namespace

class TestEnterKey : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsStore> m_pStore;

private slots:
    void initTestCase() { m_pStore = std::make_unique<SettingsStore>(); }
    void cleanupTestCase() { m_pStore.reset(); }
    void init() { Modal().Reset(); }

    // What the program's group box is for: where the theme makes a plain
    // group box swallow Enter, the program's own lets it through.
    void groupBoxLetsEnterThrough_data()
    {
        QTest::addColumn<int>("eKey");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    }
    void groupBoxLetsEnterThrough()
    {
        QFETCH(int, eKey);
        if (!GtkThemeTakesEnter())
            QSKIP("the GTK platform theme is not in effect here");
        BoxedField own(true);
        QTest::keyClick(own.pEdit, Qt::Key(eKey),
                        eKey == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(!own.dlg.isVisible());
        QCOMPARE(own.dlg.result(), int(QDialog::Accepted));
    }

    void passwordDialog_data()
    {
        QTest::addColumn<int>("eMode");
        QTest::addColumn<int>("eKey");
        QTest::newRow("query, Return") << 0 << int(Qt::Key_Return);
        QTest::newRow("query, keypad Enter") << 0 << int(Qt::Key_Enter);
        QTest::newRow("creation, Return") << 1 << int(Qt::Key_Return);
    }
    void passwordDialog()
    {
        QFETCH(int, eMode);
        QFETCH(int, eKey);
        frmPassword dlg;
        // Mode 0 without a verifier takes any password.
        dlg.pubInit(QStringLiteral("/tmp/a.qbx"), QString(), QString(), qbx::ePasswordMode(eMode),
                    false);
        dlg.show();
        const QString sPW = QStringLiteral("t7#Kq!vZ2m@Lp9xW$r4N");
        dlg.txtPW->insert(sPW);
        if (eMode == 1)
            dlg.txtPW2->insert(sPW);
        QTest::keyClick(eMode == 1 ? dlg.txtPW2 : dlg.txtPW, Qt::Key(eKey),
                        eKey == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.chkCancel->isChecked());
        QCOMPARE(Modal().CallsOf(QStringLiteral("MessageBox")).size(), 0);
    }

    // Enter in each field of "Optionen" accepts it with what was typed.
    void optionsDialog_data()
    {
        QTest::addColumn<QString>("sField");
        QTest::newRow("lock after") << "txtLockAfter";
        QTest::newRow("clear clipboard after") << "txtClearClipboard";
    }
    void optionsDialog()
    {
        QFETCH(QString, sField);
        frmOptions dlg;
        dlg.show();
        auto* pBox = dlg.findChild<QSpinBox*>(sField);
        QVERIFY(pBox);
        pBox->setFocus();
        pBox->selectAll();
        QTest::keyClicks(pBox, QStringLiteral("77"));
        QTest::keyClick(pBox, Qt::Key_Return);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        qbx::OptionsForm form;
        dlg.ToForm(form);
        QVERIFY(!form.chkCancel);
        QCOMPARE(sField == QStringLiteral("txtLockAfter") ? form.LockAfterSeconds
                                                          : form.ClearClipboardSeconds,
                 77);
    }
};

int main(int argc, char** argv)
{
    qbxtest::IsolateEnvironment();
    // The theme under which the fault showed; Qt falls back to its own when
    // the plugin is not installed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    QApplication app(argc, argv);
    qbxtest::StartFramework();
    TestEnterKey tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return qbxtest::FinishRun(QTest::qExec(&tc, argc, argv));
}

#include "tst_enterkey.moc"
