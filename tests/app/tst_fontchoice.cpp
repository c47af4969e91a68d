// The font dialog as the real handler sets it up: it opens on the style the
// font really has, and OK without a change hands back nothing new.
#include "TestEnv.h"

#include "mFwModal.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QtTest>

using tmfw::FontChoice;

namespace {

FontChoice Choice(const QString& sName, int lSize, int lStyle)
{
    FontChoice c;
    c.sName = sName;
    c.lSize = lSize;
    c.lStyle = lStyle;
    return c;
}

bool HasStyle(const QString& sFamily, bool fItalic, bool fBold)
{
    for (const QString& sStyle : QFontDatabase::styles(sFamily))
        if (QFontDatabase::italic(sFamily, sStyle) == fItalic &&
            (QFontDatabase::weight(sFamily, sStyle) >= QFont::DemiBold) == fBold)
            return true;
    return false;
}

} // namespace

class TestFontChoice : public QObject
{
    Q_OBJECT

private slots:
    // Every family installed here, each with the four styles it has: the
    // dialog opens on the slant and weight asked for.
    void dialogOpensOnTheStyleAsked_data()
    {
        QTest::addColumn<QString>("sFamily");
        QTest::addColumn<int>("lStyle");
        const QStringList vFamilies = QFontDatabase::families();
        if (vFamilies.isEmpty())
            QSKIP("no fonts are installed here");
        for (const QString& sFamily : vFamilies)
            for (const int lStyle : {0, 8, 4, 12})
                if (HasStyle(sFamily, lStyle & 4, lStyle & 8))
                    QTest::newRow(
                        qPrintable(sFamily + QStringLiteral(", ") + QString::number(lStyle)))
                        << sFamily << lStyle;
    }
    void dialogOpensOnTheStyleAsked()
    {
        QFETCH(QString, sFamily);
        QFETCH(int, lStyle);
        QFontDialog dlg;
        dlg.setOption(QFontDialog::DontUseNativeDialog);
        dlg.setCurrentFont(fwFontForDialog(Choice(sFamily, 9, lStyle)));
        const QFont shown = dlg.currentFont();
        QCOMPARE(shown.italic(), (lStyle & 4) != 0);
        QCOMPARE(shown.weight() >= QFont::DemiBold, (lStyle & 8) != 0);
        QCOMPARE(QFontInfo(shown).family(), QFontInfo(QFont(sFamily)).family());
    }

    // OK on what the dialog opened on changes nothing, whatever it is; any
    // change is taken, rounded to whole points.
    void answerTakenOnlyWhenChanged_data()
    {
        QTest::addColumn<QString>("sChange"); // "" none, "size", "bold", "italic", "family"
        QTest::addColumn<bool>("fTaken");
        QTest::newRow("unchanged") << "" << false;
        QTest::newRow("size") << "size" << true;
        QTest::newRow("bold") << "bold" << true;
        QTest::newRow("italic") << "italic" << true;
        QTest::newRow("underline") << "underline" << true;
        QTest::newRow("family") << "family" << true;
    }
    void answerTakenOnlyWhenChanged()
    {
        QFETCH(QString, sChange);
        QFETCH(bool, fTaken);
        const FontChoice before = Choice(QStringLiteral("Tahoma"), 8, 0);
        const QFont offered = fwFontForDialog(before);
        QFont chosen = offered;
        if (sChange == QLatin1String("size"))
            chosen.setPointSizeF(11.75);
        else if (sChange == QLatin1String("bold"))
            chosen.setBold(true);
        else if (sChange == QLatin1String("italic"))
            chosen.setItalic(true);
        else if (sChange == QLatin1String("underline"))
            chosen.setUnderline(true);
        else if (sChange == QLatin1String("family"))
            chosen.setFamily(QStringLiteral("Andere Schrift"));
        FontChoice io = before;
        QCOMPARE(fwTakeFontAnswer(io, offered, chosen), fTaken);
        if (!fTaken) {
            QCOMPARE(io.sName, before.sName);
            QCOMPARE(io.lSize, before.lSize);
            QCOMPARE(io.lStyle, before.lStyle);
            return;
        }
        QCOMPARE(io.sName, chosen.family());
        QCOMPARE(io.lSize, sChange == QLatin1String("size") ? 12 : 8);
        QCOMPARE(io.lStyle, (chosen.bold() ? 8 : 0) | (chosen.italic() ? 4 : 0) |
                                (chosen.underline() ? 16 : 0));
    }
};

QBX_TEST_MAIN(TestFontChoice)
#include "tst_fontchoice.moc"
