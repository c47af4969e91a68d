// The typed forms of the modal seam: what the caller fills goes to the dialog
// under the names the dialogs and the test scripts use, the answer comes back,
// and a dialog that answers nothing reads as cancelled.
#include "TestEnv.h"

#include "mForms.h"

#include <QtTest>

// Checks both directions of fwShowForm(): the fields of a typed form are written into a
// QVariantMap, the handler scripted for that form's name may change the map, and the form's answer
// fields are then read back from it. The tests share the handler object from qbxtest::Modal(), so
// a script has to be registered before its form is shown.
class TestForms : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before each test function and each data row, so no script or recorded
    // call is carried over; replacedFileAnswers() takes the first recorded call as its own.
    void init() { qbxtest::Modal().Reset(); }

    void passwordGoesThroughAndBack()
    {
        QVariantMap seen;
        // The map is copied before the handler writes to it, so seen holds what the form sent and
        // not the answer.
        qbxtest::Modal().ScriptForm(qbx::PasswordForm::Name(), [&seen](QVariantMap& v) {
            seen = v;
            v[QStringLiteral("chkCancel")] = false;
            v[QStringLiteral("txtPW")] = QStringLiteral("neu");
            return 1;
        });
        qbx::PasswordForm form;
        form.sDataFile = QStringLiteral("/tmp/a.qbx");
        form.sPW = QStringLiteral("alt");
        form.eMode = qbx::ePasswordMode::Change;
        QCOMPARE(fwShowForm(form), 1);
        QCOMPARE(seen.value(QStringLiteral("sDataFile")).toString(), form.sDataFile);
        QCOMPARE(seen.value(QStringLiteral("sPW")).toString(), QStringLiteral("alt"));
        // The mode travels as a plain number: Change arrives as 2.
        QCOMPARE(seen.value(QStringLiteral("eMode")).toInt(), 2);
        QVERIFY(!form.chkCancel);
        QCOMPARE(form.txtPW, QStringLiteral("neu"));
    }

    // A dialog that sets no mark (the command-line tool's seam answers every
    // other form that way) is a cancelled one, never an OK.
    void unansweredFormsReadAsCancelled()
    {
        for (const QString& sName :
             {qbx::PasswordForm::Name(), qbx::DataFileForm::Name(), qbx::OptionsForm::Name(),
              qbx::NewDataFileForm::Name(), qbx::ReplacedFileForm::Name()})
            qbxtest::Modal().ScriptForm(sName, [](QVariantMap& v) {
                // One handler serves five forms with different marks, so it removes both; removing
                // a key that is not there does nothing.
                v.remove(QStringLiteral("chkCancel"));
                v.remove(QStringLiteral("eAnswer"));
                return 0;
            });
        qbx::PasswordForm pw;
        fwShowForm(pw);
        QVERIFY(pw.chkCancel);
        QVERIFY(pw.txtPW.isEmpty());
        qbx::DataFileForm data;
        fwShowForm(data);
        QVERIFY(data.chkCancel);
        qbx::OptionsForm options;
        fwShowForm(options);
        QVERIFY(options.chkCancel);
        qbx::NewDataFileForm path;
        fwShowForm(path);
        // This form is checked by its path: an empty sPath is how the cancelled dialog shows.
        QVERIFY(path.sPath.isEmpty());
        qbx::ReplacedFileForm replaced;
        // Merge is set first so that the Cancel below must come from reading the missing answer,
        // not from a value left as it was.
        replaced.answer = qbx::ReplacedFileForm::eAnswer::Merge;
        fwShowForm(replaced);
        QCOMPARE(int(replaced.answer), int(qbx::ReplacedFileForm::eAnswer::Cancel));
    }

    void replacedFileAnswers_data()
    {
        QTest::addColumn<QString>("sAnswer");
        QTest::addColumn<int>("eAnswer");
        using A = qbx::ReplacedFileForm::eAnswer;
        QTest::newRow("merge") << QStringLiteral("merge") << int(A::Merge);
        QTest::newRow("overwrite") << QStringLiteral("overwrite") << int(A::Overwrite);
        QTest::newRow("cancel") << QStringLiteral("cancel") << int(A::Cancel);
        // An unknown word must not fall through to Merge or Overwrite.
        QTest::newRow("anything else") << QStringLiteral("ja") << int(A::Cancel);
    }

    void replacedFileAnswers()
    {
        QFETCH(QString, sAnswer);
        QFETCH(int, eAnswer);
        // sAnswer is captured by value because the handler is stored in the shared object, which
        // outlives this row's locals.
        qbxtest::Modal().ScriptForm(qbx::ReplacedFileForm::Name(), [sAnswer](QVariantMap& v) {
            v[QStringLiteral("eAnswer")] = sAnswer;
            return 1;
        });
        qbx::ReplacedFileForm form;
        form.sText = QStringLiteral("Frage");
        fwShowForm(form);
        QCOMPARE(int(form.answer), eAnswer);
        QCOMPARE(qbxtest::Modal()
                     .CallsOf(qbx::ReplacedFileForm::Name())
                     .first()
                     .vData.value(QStringLiteral("sText"))
                     .toString(),
                 QStringLiteral("Frage"));
    }
};

QBX_TEST_MAIN(TestForms)
#include "tst_forms.moc"
