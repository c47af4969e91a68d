// The message-box style codes the program passes, as the real handler shows them.
#include "TestEnv.h"

#include "mFwModal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QtTest>

using Btn = QMessageBox::StandardButton;
// addColumn() and QFETCH pass values through Qt's metatype system, so the list type is declared to
// it before the first use.
Q_DECLARE_METATYPE(QList<Btn>)

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // A code is a sum of button set, icon and default button, as the rows show: 35 = 32 + 3 is the
    // question icon with Yes, No and Cancel, and 36 = 32 + 4 the same icon with Yes and No. Adding
    // 256 moves the default from the first button to the second.
    void styleCodes_data()
    {
        QTest::addColumn<int>("lStyle");
        QTest::addColumn<int>("eIcon");
        QTest::addColumn<QList<Btn>>("vButtons");
        QTest::addColumn<int>("eDefault");
        QTest::addColumn<int>("eEscape");
        // A lone OK is both the default and the escape button.
        QTest::newRow("16 stop") << 16 << int(QMessageBox::Critical) << QList<Btn>{QMessageBox::Ok}
                                 << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        QTest::newRow("35 yes/no/cancel")
            << 35 << int(QMessageBox::Question)
            << QList<Btn>{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}
            << int(QMessageBox::Yes) << int(QMessageBox::Cancel);
        // With Yes and No alone no escape button is set; NoButton in this column stands for a null
        // escapeButton().
        QTest::newRow("36 yes/no")
            << 36 << int(QMessageBox::Question) << QList<Btn>{QMessageBox::Yes, QMessageBox::No}
            << int(QMessageBox::Yes) << int(QMessageBox::NoButton);
        QTest::newRow("48 warning")
            << 48 << int(QMessageBox::Warning) << QList<Btn>{QMessageBox::Ok}
            << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        QTest::newRow("64 information")
            << 64 << int(QMessageBox::Information) << QList<Btn>{QMessageBox::Ok}
            << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        // 292 = 256 + 32 + 4, so it differs from 36 only in its default, No instead of Yes.
        QTest::newRow("292 no preselected")
            << 292 << int(QMessageBox::Question) << QList<Btn>{QMessageBox::Yes, QMessageBox::No}
            << int(QMessageBox::No) << int(QMessageBox::NoButton);
        // 308 = 256 + 48 + 4: the warning icon combined with the buttons and default of 292.
        QTest::newRow("308 warning, no preselected")
            << 308 << int(QMessageBox::Warning) << QList<Btn>{QMessageBox::Yes, QMessageBox::No}
            << int(QMessageBox::No) << int(QMessageBox::NoButton);
    }

    void styleCodes()
    {
        QFETCH(int, lStyle);
        QFETCH(int, eIcon);
        QFETCH(QList<Btn>, vButtons);
        QFETCH(int, eDefault);
        QFETCH(int, eEscape);
        QMessageBox box;
        fwSetupMessageBox(box, lStyle);
        QCOMPARE(int(box.icon()), eIcon);
        QList<Btn> vShown;
        for (QAbstractButton* b : box.buttons())
            vShown.append(box.standardButton(b));
        // The order of buttons() is not part of the check, so both lists are sorted and compared
        // by content.
        std::sort(vShown.begin(), vShown.end());
        std::sort(vButtons.begin(), vButtons.end());
        QCOMPARE(vShown, vButtons);
        QCOMPARE(int(box.standardButton(box.defaultButton())), eDefault);
        QCOMPARE(int(box.escapeButton() ? box.standardButton(box.escapeButton())
                                        : QMessageBox::NoButton),
                 eEscape);
        // German texts; where there is more than one button each has a
        // mnemonic, and no two share one.
        static const QHash<int, QString> texts = {
            {QMessageBox::Ok, QStringLiteral("OK")},
            {QMessageBox::Yes, QStringLiteral("Ja")},
            {QMessageBox::No, QStringLiteral("Nein")},
            {QMessageBox::Cancel, QStringLiteral("Abbrechen")}};
        QSet<QChar> vKeys;
        for (QAbstractButton* b : box.buttons()) {
            QString sText = b->text();
            // The ampersand is removed from a copy, because sText is still needed below to find
            // the mnemonic.
            QCOMPARE(QString(sText).remove(QLatin1Char('&')), texts.value(box.standardButton(b)));
            if (vButtons.size() < 2)
                continue;
            const qsizetype i = sText.indexOf(QLatin1Char('&'));
            // The ampersand must exist and have a character after it, otherwise at(i + 1) would
            // read past the end of the text.
            QVERIFY2(i >= 0 && i + 1 < sText.size(), qPrintable(sText));
            // Lower case makes "&A" and "&a" count as the same key, as they are on the keyboard.
            const QChar cKey = sText.at(i + 1).toLower();
            QVERIFY2(!vKeys.contains(cKey), qPrintable(sText));
            vKeys.insert(cKey);
        }
    }

    // The keys the buttons answer to: in the closing question Alt+A cancels.
    void mnemonicKeys_data()
    {
        QTest::addColumn<int>("eButton");
        QTest::addColumn<int>("eKey");
        QTest::newRow("Ja") << int(QMessageBox::Yes) << int(Qt::Key_J);
        QTest::newRow("Nein") << int(QMessageBox::No) << int(Qt::Key_N);
        QTest::newRow("Abbrechen") << int(QMessageBox::Cancel) << int(Qt::Key_A);
    }
    void mnemonicKeys()
    {
        QFETCH(int, eButton);
        QFETCH(int, eKey);
        QMessageBox box;
        // 35 is the style with all three buttons, so each row finds its own in the box.
        fwSetupMessageBox(box, 35);
        QAbstractButton* pButton = box.button(QMessageBox::StandardButton(eButton));
        // button() returns null for a button the box does not have; the test stops here before
        // using it.
        QVERIFY(pButton);
        // Qt derives the shortcut from the ampersand in the text, so "&Ja" answers to Alt+J.
        QCOMPARE(pButton->shortcut(), QKeySequence(Qt::ALT | Qt::Key(eKey)));
    }

    void answers()
    {
        // Qt's own values differ (QMessageBox::Ok is 0x400, that is 1024), so a box result has to
        // pass through fwAnswerOf() before it is compared with these numbers.
        QCOMPARE(fwAnswerOf(QMessageBox::Ok), 1);
        QCOMPARE(fwAnswerOf(QMessageBox::Cancel), 2);
        QCOMPARE(fwAnswerOf(QMessageBox::Yes), 6);
        QCOMPARE(fwAnswerOf(QMessageBox::No), 7);
    }
};

QBX_TEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
