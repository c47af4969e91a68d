// The view settings of the main window: the fonts and their menu captions,
// what the first start and a restart read and write, the divider with its
// minimum, and the search command working on the real window.
#include "MainWindowFixture.h"

#include "cuAppExRegistry.h"
#include "cuFwInit.h"
#include "frmFind.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QtTest>

using namespace uitest;

namespace {

const QString KeyList = QStringLiteral("MainForm\\FontListBox");
const QString KeyText = QStringLiteral("MainForm\\FontTextBox");
const QString KeyMain = QStringLiteral("MainForm");
const QString KeyPos = QStringLiteral("WindowPositions\\frmMain");
// One pixel at 96 dpi: pane widths are whole pixels.
constexpr int OnePixel = 15;

cuAppExRegistry& Reg()
{
    return AppEx()->Registry();
}

QVariant Value(const QString& sKey, const QString& sName)
{
    return Reg().GetSetting(sKey, sName, tmfw::HKEY_CURRENT_USER, QVariant());
}

void Save(const QString& sKey, const QString& sName, const QVariant& v)
{
    Reg().SaveSetting(sKey, sName, tmfw::HKEY_CURRENT_USER, v,
                      v.typeId() == QMetaType::QString ? 1 : 4);
}

tmfw::FontChoice Choice(const QString& sName, int lSize, int lStyle)
{
    tmfw::FontChoice c;
    c.sName = sName;
    c.lSize = lSize;
    c.lStyle = lStyle;
    return c;
}

const Entries Notes = {
    {"Auto", "Bank: Sparkasse\r\nBank"}, {"Bankkonto", "PIN bei der Bank"}, {"Zahnarzt", "Termin"}};

} // namespace

class TestMainView : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    frmMain& Open() { return f.OpenPlain(Notes); }
    // Closes the window as the user does, then opens it again on the same data.
    frmMain& Restart()
    {
        if (!f.W().close())
            qFatal("the window refused to close");
        return Open();
    }
    QAction* FontItem(bool fList) const
    {
        return fList ? f.W().mView_Font_List : f.W().mView_Font_Textbox;
    }
    QWidget* FontControl(bool fList) const
    {
        return fList ? static_cast<QWidget*>(f.W().lstSections) : f.W().Text1;
    }
    frmFind* OpenFind()
    {
        f.W().mExtras_Find->trigger();
        const QList<frmFind*> v = f.W().findChildren<frmFind*>();
        return v.isEmpty() ? nullptr : v.last();
    }

private slots:
    void init()
    {
        StartSettings();
        for (const QString& sKey : {KeyMain, QStringLiteral("WindowPositions")})
            Reg().KeyDelete(tmfw::HKEY_CURRENT_USER, sKey);
    }
    void cleanup() { f.Release(); }

    // The first start on a small screen (the offscreen test screen is
    // smaller than the window's designed place reaches): the window lies
    // wholly in the work area, title bar and borders included.
    void designedWindowFitsASmallScreen()
    {
        Open();
        const QRect rAvail = f.W().screen()->availableGeometry();
        const QRect rFrame = f.W().geometry().marginsAdded(QMargins(8, 32, 8, 8));
        QVERIFY2(rAvail.contains(rFrame), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                         .arg(rFrame.left())
                                                         .arg(rFrame.top())
                                                         .arg(rFrame.width())
                                                         .arg(rFrame.height())
                                                         .arg(rAvail.width())
                                                         .arg(rAvail.height())));
    }

    // No keys at all: the designed fonts, the option off; closing stores the
    // divider and the option but no font.
    void firstStartWritesSplitAndTrayOnly()
    {
        Open();
        QVERIFY(f.ShowActive());
        QCOMPARE(f.W().Text1->font().family(), QStringLiteral("Courier"));
        QCOMPARE(f.W().Text1->font().pointSizeF(), 9.75);
        QVERIFY(!f.W().mExtras_Options_Tray->isChecked());
        // The caption names the font really in use for "Courier".
        QCOMPARE(f.W().mView_Font_Textbox->text(), QStringLiteral("&Textbox\t") +
                                                       QFontInfo(f.W().Text1->font()).family() +
                                                       QStringLiteral(", 10"));
        QVERIFY(f.W().close());

        QVERIFY(!Reg().KeyExists(KeyList, tmfw::HKEY_CURRENT_USER));
        QVERIFY(!Reg().KeyExists(KeyText, tmfw::HKEY_CURRENT_USER));
        QCOMPARE(Value(KeyMain, QStringLiteral("MinToTray")).toInt(), 0);
        QVERIFY(Value(KeyPos, QStringLiteral("Split")).toInt() >= 2000 - OnePixel);
    }

    void chosenFontSurvivesRestart_data()
    {
        QTest::addColumn<bool>("fList");
        QTest::addColumn<QString>("sBase");
        QTest::addColumn<QString>("sKey");
        QTest::addColumn<QString>("sOtherKey");
        QTest::addColumn<QString>("sTitle");
        QTest::newRow("list") << true << "&Liste" << KeyList << KeyText
                              << "Wählen Sie die Schriftart für die Betreffliste";
        QTest::newRow("text box") << false << "&Textbox" << KeyText << KeyList
                                  << "Wählen Sie die Schriftart für das Textfeld";
    }
    void chosenFontSurvivesRestart()
    {
        QFETCH(bool, fList);
        QFETCH(QString, sBase);
        QFETCH(QString, sKey);
        QFETCH(QString, sOtherKey);
        QFETCH(QString, sTitle);
        Open();
        Modal().vFontAnswers.enqueue(Choice(QStringLiteral("Arial"), 11, 8));
        FontItem(fList)->trigger();

        const QString sCaption = sBase + QLatin1Char('\t') +
                                 QFontInfo(FontControl(fList)->font()).family() +
                                 QStringLiteral(", 11");
        QCOMPARE(Modal().CallsOf(QStringLiteral("FontDialog")).value(0).sText, sTitle);
        QCOMPARE(FontItem(fList)->text(), sCaption);
        QCOMPARE(FontControl(fList)->font().family(), QStringLiteral("Arial"));
        QVERIFY(FontControl(fList)->font().bold());

        Restart();
        QCOMPARE(Value(sKey, QStringLiteral("Bold")).toInt(), 1);
        QCOMPARE(Value(sKey, QStringLiteral("Italic")).toInt(), 0);
        QCOMPARE(Value(sKey, QStringLiteral("Underline")).toInt(), 0);
        QCOMPARE(Value(sKey, QStringLiteral("Size")).toInt(), 11);
        QCOMPARE(Value(sKey, QStringLiteral("Name")).toString(), QStringLiteral("Arial"));
        QVERIFY(!Reg().KeyExists(sOtherKey, tmfw::HKEY_CURRENT_USER));

        const QFont font = FontControl(fList)->font();
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pointSizeF(), 11.0);
        QVERIFY(font.bold() && !font.italic() && !font.underline());
        QCOMPARE(FontItem(fList)->text(), sCaption);
    }

    // A font whose name is not installed here: the menu and the font dialog
    // show the font really in use, so the dialog opens on a font of its list.
    void fontInUseIsShown_data()
    {
        QTest::addColumn<bool>("fList");
        QTest::addColumn<QString>("sStored");
        QTest::newRow("list") << true << "Tahoma";
        QTest::newRow("text box") << false << "Courier";
    }
    void fontInUseIsShown()
    {
        QFETCH(bool, fList);
        QFETCH(QString, sStored);
        if (QFontDatabase::families().contains(sStored, Qt::CaseInsensitive))
            QSKIP("the font is installed here; nothing is substituted");
        Save(fList ? KeyList : KeyText, QStringLiteral("Name"), sStored);
        Save(fList ? KeyList : KeyText, QStringLiteral("Size"), 10);
        Open();
        QCOMPARE(FontControl(fList)->font().family(), sStored);
        const QString sInUse = QFontInfo(FontControl(fList)->font()).family();
        QVERIFY(QFontDatabase::families().contains(sInUse));
        QVERIFY(sInUse.compare(sStored, Qt::CaseInsensitive) != 0);
        QVERIFY2(
            FontItem(fList)->text().endsWith(QLatin1Char('\t') + sInUse + QStringLiteral(", 10")),
            qPrintable(FontItem(fList)->text()));

        FontItem(fList)->trigger(); // cancelled: no answer queued
        const auto vDialogs = Modal().CallsOf(QStringLiteral("FontDialog"));
        QCOMPARE(vDialogs.size(), 1);
        QCOMPARE(vDialogs[0].vData.value(QStringLiteral("sName")).toString(), sInUse);
        QCOMPARE(vDialogs[0].vData.value(QStringLiteral("lSize")).toInt(), 10);
        QCOMPARE(FontControl(fList)->font().family(), sStored);
    }

    // Italic and underline go to the dialog and come back as its style bits.
    void stylesGoBothWays()
    {
        Open();
        Modal().vFontAnswers.enqueue(Choice(QStringLiteral("DejaVu Sans"), 12, 4 + 16));
        f.W().mView_Font_Textbox->trigger();
        Modal().vFontAnswers.enqueue(std::nullopt);
        f.W().mView_Font_Textbox->trigger();
        const ScriptedModal::Call call = Modal().CallsOf(QStringLiteral("FontDialog")).value(1);
        QCOMPARE(call.lStyle, 4 + 16);
        QCOMPARE(call.vData.value(QStringLiteral("sName")).toString(),
                 QStringLiteral("DejaVu Sans"));
        QCOMPARE(call.vData.value(QStringLiteral("lSize")).toInt(), 12);
        QVERIFY(f.W().Text1->font().italic() && f.W().Text1->font().underline());
    }

    // The window and its frame stay on the screen: moved up and left where the
    // designed place runs off it, shrunk only where the screen is smaller
    // than the window; a screen's offset (a second monitor, a panel at the
    // top) counts.
    void fitsIntoScreen_data()
    {
        QTest::addColumn<QRect>("rWanted");
        QTest::addColumn<QRect>("rScreen");
        QTest::addColumn<QRect>("rFitted");
        const QRect designed(184, 198, 619, 470);
        QTest::newRow("large screen, as designed")
            << designed << QRect(0, 0, 1280, 800) << designed;
        QTest::newRow("1024x600, moved up")
            << designed << QRect(0, 0, 1024, 600) << QRect(184, 126, 619, 470);
        QTest::newRow("800x480, shrunk to the height")
            << designed << QRect(0, 0, 800, 480) << QRect(177, 24, 619, 452);
        QTest::newRow("narrow, shrunk to the width")
            << designed << QRect(0, 0, 600, 800) << QRect(4, 198, 592, 470);
        QTest::newRow("panel at the top")
            << QRect(100, 10, 619, 470) << QRect(0, 30, 1280, 770) << QRect(100, 54, 619, 470);
        QTest::newRow("second monitor to the right")
            << designed << QRect(1280, 0, 1024, 600) << QRect(1284, 126, 619, 470);
        QTest::newRow("beyond the right edge")
            << QRect(900, 198, 619, 470) << QRect(0, 0, 1280, 800) << QRect(657, 198, 619, 470);
    }
    void fitsIntoScreen()
    {
        QFETCH(QRect, rWanted);
        QFETCH(QRect, rScreen);
        QFETCH(QRect, rFitted);
        QCOMPARE(frmMain::FitIntoScreen(rWanted, rScreen, 24, 4), rFitted);
    }
    // The window opened on this screen lies within it.
    void windowOpensOnTheScreen()
    {
        Open();
        const QRect rScreen = f.W().screen()->availableGeometry();
        QVERIFY(rScreen.isValid());
        QVERIFY2(rScreen.contains(f.W().geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(f.W().x())
                                                                    .arg(f.W().y())
                                                                    .arg(f.W().width())
                                                                    .arg(f.W().height())));
    }

    // Sizes with fractions: the caption and the dialog get the nearest whole
    // number, halfway to the even one.
    void sizesRoundHalfToEven_data()
    {
        QTest::addColumn<qreal>("rSize");
        QTest::addColumn<int>("lShown");
        QTest::newRow("9.75") << 9.75 << 10;
        QTest::newRow("10.5") << 10.5 << 10;
        QTest::newRow("11.5") << 11.5 << 12;
        QTest::newRow("8.25") << 8.25 << 8;
    }
    void sizesRoundHalfToEven()
    {
        QFETCH(qreal, rSize);
        QFETCH(int, lShown);
        Open();
        QFont font = f.W().Text1->font();
        font.setPointSizeF(rSize);
        f.W().Text1->setFont(font);
        // Choosing the other font shows both captions afresh.
        Modal().vFontAnswers.enqueue(Choice(QStringLiteral("DejaVu Sans"), 9, 0));
        f.W().mView_Font_List->trigger();
        QCOMPARE(f.W().mView_Font_Textbox->text(), QStringLiteral("&Textbox\t%1, %2")
                                                       .arg(QFontInfo(f.W().Text1->font()).family())
                                                       .arg(lShown));

        Modal().vFontAnswers.enqueue(std::nullopt);
        f.W().mView_Font_Textbox->trigger();
        QCOMPARE(Modal().CallsOf(QStringLiteral("FontDialog")).last().vData.value("lSize").toInt(),
                 lShown);
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<bool>("fList");
        QTest::newRow("list") << true;
        QTest::newRow("text box") << false;
    }
    void cancelChangesNothing()
    {
        QFETCH(bool, fList);
        Open();
        const QFont before = FontControl(fList)->font();
        const QString sCaption = FontItem(fList)->text();
        Modal().vFontAnswers.enqueue(std::nullopt);
        FontItem(fList)->trigger();
        QCOMPARE(Modal().CallsOf(QStringLiteral("FontDialog")).size(), 1);
        QCOMPARE(FontControl(fList)->font(), before);
        QCOMPARE(FontItem(fList)->text(), sCaption);
        QVERIFY(f.W().close());
        QVERIFY(!Reg().KeyExists(KeyList, tmfw::HKEY_CURRENT_USER));
        QVERIFY(!Reg().KeyExists(KeyText, tmfw::HKEY_CURRENT_USER));
    }

    // OK without a change (the dialog hands back what it was given, the name
    // in use for one that is not installed, the size rounded) keeps the font
    // exactly and stores nothing.
    void okWithoutAChangeKeepsTheFont_data()
    {
        QTest::addColumn<bool>("fList");
        QTest::addColumn<qreal>("rSize");
        QTest::addColumn<bool>("fItalic");
        QTest::newRow("list, 8.25") << true << 8.25 << false;
        QTest::newRow("list, italic") << true << 10.0 << true;
        QTest::newRow("text box, 9.75") << false << 9.75 << false;
    }
    void okWithoutAChangeKeepsTheFont()
    {
        QFETCH(bool, fList);
        QFETCH(qreal, rSize);
        QFETCH(bool, fItalic);
        Open();
        QFont font = FontControl(fList)->font();
        font.setPointSizeF(rSize);
        font.setItalic(fItalic);
        FontControl(fList)->setFont(font);
        const QFont before = FontControl(fList)->font();
        // Cancelled first, to learn what the dialog is given; then OK on it.
        Modal().vFontAnswers.enqueue(std::nullopt);
        FontItem(fList)->trigger();
        const ScriptedModal::Call offered = Modal().CallsOf(QStringLiteral("FontDialog")).value(0);
        QCOMPARE(offered.lStyle, fItalic ? 4 : 0);
        Modal().vFontAnswers.enqueue(Choice(offered.vData.value(QStringLiteral("sName")).toString(),
                                            offered.vData.value(QStringLiteral("lSize")).toInt(),
                                            offered.lStyle));
        FontItem(fList)->trigger();
        QCOMPARE(Modal().CallsOf(QStringLiteral("FontDialog")).size(), 2);
        QCOMPARE(FontControl(fList)->font(), before);
        QCOMPARE(FontControl(fList)->font().pointSizeF(), rSize);
        QCOMPARE(FontControl(fList)->font().italic(), fItalic);
        QVERIFY(f.W().close());
        QVERIFY(!Reg().KeyExists(KeyList, tmfw::HKEY_CURRENT_USER));
        QVERIFY(!Reg().KeyExists(KeyText, tmfw::HKEY_CURRENT_USER));
    }

    // A font stored on another machine that is not installed here, or a size
    // no one can read, still leaves a readable text box.
    void missingFontStaysReadable_data()
    {
        QTest::addColumn<QString>("sName");
        QTest::addColumn<int>("lSize");
        QTest::addColumn<qreal>("rExpectedSize");
        QTest::newRow("unknown name") << "Gibt Es Nicht Sans 7" << 12 << 12.0;
        QTest::newRow("empty name") << "" << 12 << 12.0;
        QTest::newRow("size 0") << "DejaVu Sans Mono" << 0 << 10.0;
        QTest::newRow("size negative") << "DejaVu Sans Mono" << -3 << 10.0;
    }
    void missingFontStaysReadable()
    {
        QFETCH(QString, sName);
        QFETCH(int, lSize);
        QFETCH(qreal, rExpectedSize);
        Save(KeyText, QStringLiteral("Name"), sName);
        Save(KeyText, QStringLiteral("Size"), lSize);
        Open();
        const QFont font = f.W().Text1->font();
        QCOMPARE(font.pointSizeF(), rExpectedSize);
        const QString sInUse = QFontInfo(font).family();
        QVERIFY2(QFontDatabase::families().contains(sInUse), qPrintable(sInUse));
        QVERIFY(QFontDatabase::writingSystems(sInUse).contains(QFontDatabase::Latin));
        QVERIFY(!font.family().isEmpty());
    }

    // Dragging the divider leaves neither pane narrower than 2000 twips.
    void paneMinimum_data()
    {
        QTest::addColumn<bool>("fListNarrow");
        QTest::newRow("list to 1000") << true;
        QTest::newRow("text pane to 1000") << false;
    }
    void paneMinimum()
    {
        QFETCH(bool, fListNarrow);
        Open();
        QVERIFY(f.ShowActive());
        QSplitter* pEO = f.W().EO;
        QSplitterHandle* pHandle = pEO->handle(1);
        const int lPx1000 = qRound(1000 * pEO->logicalDpiX() / 1440.0);
        const int lTotal = pEO->sizes().at(0) + pEO->sizes().at(1);
        const int lTarget = fListNarrow ? lPx1000 : lTotal - lPx1000;
        const QPoint ptStart = pHandle->rect().center();
        QTest::mousePress(pHandle, Qt::LeftButton, {}, ptStart);
        const int lDx = lTarget - pEO->sizes().at(0);
        QTest::mouseMove(pHandle, ptStart + QPoint(lDx / 2, 0));
        QTest::mouseMove(pHandle, ptStart + QPoint(lDx, 0));
        QTest::mouseRelease(pHandle, Qt::LeftButton, {}, ptStart + QPoint(lDx, 0));

        const QList<int> vSizes = pEO->sizes();
        const int lNarrow = fListNarrow ? vSizes.at(0) : vSizes.at(1);
        const int lWide = fListNarrow ? vSizes.at(1) : vSizes.at(0);
        const int lNarrowTwips = qRound(lNarrow * 1440.0 / pEO->logicalDpiX());
        QVERIFY2(qAbs(lNarrowTwips - 2000) <= OnePixel, qPrintable(QString::number(lNarrowTwips)));
        QCOMPARE(lNarrow + lWide, lTotal);
    }

    // "Split" sets the list pane at the next start, held inside the window.
    void splitRestored_data()
    {
        QTest::addColumn<int>("lStored");
        QTest::addColumn<int>("lExpected"); // -1: the window's width less the text pane's minimum
        QTest::newRow("3000") << 3000 << 3000;
        QTest::newRow("5000") << 5000 << 5000;
        QTest::newRow("from a wider screen") << 90000 << -1;
        QTest::newRow("below the minimum") << 500 << 2000;
    }
    void splitRestored()
    {
        QFETCH(int, lStored);
        QFETCH(int, lExpected);
        Save(KeyPos, QStringLiteral("Split"), lStored);
        Open();
        QSplitter* pEO = f.W().EO;
        const int lTotalTwips =
            qRound((pEO->sizes().at(0) + pEO->sizes().at(1)) * 1440.0 / pEO->logicalDpiX());
        if (lExpected < 0)
            lExpected = lTotalTwips - 2000;
        QVERIFY2(qAbs(f.W().ListPaneTwips() - lExpected) <= OnePixel,
                 qPrintable(QString::number(f.W().ListPaneTwips())));
        QVERIFY(lTotalTwips - f.W().ListPaneTwips() >= 2000 - OnePixel);
    }

    // The search on the real window, in the list's order: a subject line
    // before the text of the same entry, every place in a text in turn, then
    // the end message and a fresh start.
    void searchWalksTheWindow()
    {
        Open();
        QVERIFY(f.ShowActive());
        frmFind* pFind = OpenFind();
        QVERIFY(pFind);
        QCOMPARE(pFind->parentWidget(), &f.W());
        QVERIFY(!pFind->isModal());
        pFind->txtFind->setText(QStringLiteral("bank"));

        struct Step
        {
            int lLine;
            int lSelStart; // in the text box, -1: nothing marked
        };
        // "Auto": "Bank" at 0 and after the line break; "Bankkonto" by its subject only.
        const QList<Step> vSteps = {{0, 0}, {0, 16}, {1, -1}};
        for (const Step& step : vSteps) {
            pFind->cmdSearch->click();
            QCOMPARE(f.Selected(), step.lLine);
            const QTextCursor cursor = f.W().Text1->textCursor();
            if (step.lSelStart >= 0) {
                QCOMPARE(cursor.selectionStart(), step.lSelStart);
                QCOMPARE(cursor.selectedText(), QStringLiteral("Bank"));
            } else {
                QVERIFY(!cursor.hasSelection());
            }
            QCOMPARE(pFind->cmdSearch->text(), QStringLiteral("&Weitersuchen"));
        }
        QVERIFY(f.Messages().isEmpty());
        pFind->cmdSearch->click();
        QCOMPARE(f.Messages(), QStringList{QStringLiteral("Alle Datensätze wurden durchsucht.")});
        QCOMPARE(pFind->cmdSearch->text(), QStringLiteral("&Suchen"));
        pFind->cmdSearch->click();
        QCOMPARE(f.Selected(), 0);
        QCOMPARE(f.W().Text1->textCursor().selectionStart(), 0);
    }

    // Text typed in the main window counts for the next step.
    void searchWritesBackFirst()
    {
        Open();
        QVERIFY(f.ShowActive());
        frmFind* pFind = OpenFind();
        pFind->txtFind->setText(QStringLiteral("Zahnseide"));
        f.W().lstSections->SetListIndex(2);
        f.Type(QStringLiteral(" Zahnseide"));
        QVERIFY(f.W().TextChanged());
        pFind->cmdSearch->click();
        QCOMPARE(f.Selected(), 2);
        QCOMPARE(f.Sections().Item(QStringLiteral("Zahnarzt")).Value(),
                 QStringLiteral("Termin Zahnseide"));
        QCOMPARE(f.W().Text1->textCursor().selectedText(), QStringLiteral("Zahnseide"));
        QVERIFY(f.Messages().isEmpty());
    }

    // An entry deleted between two steps: through the window the search goes
    // on with what the list holds now; behind the list's back the step is
    // reported and the search starts afresh. Neither crashes.
    void searchSurvivesDeletedEntry()
    {
        Open();
        QVERIFY(f.ShowActive());
        frmFind* pFind = OpenFind();
        pFind->txtFind->setText(QStringLiteral("bank"));
        pFind->cmdSearch->click();
        QCOMPARE(f.Selected(), 0);

        Modal().vMessageAnswers.enqueue(tmfw::IdYes);
        f.W().mEdit_DeleteSubject->trigger();
        QCOMPARE(f.Lines(), (QStringList{"Bankkonto", "Zahnarzt"}));
        Modal().vCalls.clear();
        pFind->cmdSearch->click();
        QCOMPARE(f.Lines().value(f.Selected()), QStringLiteral("Bankkonto"));
        QVERIFY(f.Messages().isEmpty());

        f.Sections().Remove(QStringLiteral("Zahnarzt"));
        pFind->txtFind->setText(QStringLiteral("termin"));
        pFind->cmdSearch->click();
        QCOMPARE(Modal().CallsOf(QStringLiteral("MessageBox")).size(), 1);
        QCOMPARE(pFind->cmdSearch->text(), QStringLiteral("&Suchen"));
    }

    // The command keeps one search window open; a refused write-back opens
    // none.
    void findCommandOpensOneWindow()
    {
        Open();
        QVERIFY(f.ShowActive());
        QPointer<frmFind> pFind = OpenFind();
        QVERIFY(pFind);
        f.W().cList_Find->trigger();
        QCOMPARE(f.W().findChildren<frmFind*>(), QList<frmFind*>{pFind});
        pFind->cmdCancel->click();
        QTRY_VERIFY(pFind.isNull());
        QVERIFY(f.ShowActive());
        f.Type(QStringLiteral("[x]"));
        f.W().mExtras_Find->trigger();
        QVERIFY(f.W().findChildren<frmFind*>().isEmpty());
        QCOMPARE(f.Messages(), QStringList{f.Msg(133)});
    }

    // "&Info" shows the information window over the main window, with both
    // notes; a window that cannot be shown is passed over without a message.
    void infoShowsSplashOverWindow()
    {
        Open();
        Modal().ScriptForm(QStringLiteral("frmSplash"), [](QVariantMap&) { return 1; });
        f.W().mHelp_Info->trigger();
        const QList<ScriptedModal::Call> v = Modal().CallsOf(QStringLiteral("frmSplash"));
        QCOMPARE(v.size(), 1);
        QCOMPARE(v.at(0).vData.value(QStringLiteral("oOwner")).value<QObject*>(), &f.W());
        QCOMPARE(v.at(0).vData.value(QStringLiteral("fNoCopyrightInfo")).toBool(), false);
        QVERIFY(v.at(0).vData.value(QStringLiteral("sURL")).toString().isEmpty());
        QVERIFY(v.at(0).vData.value(QStringLiteral("sEMail")).toString().isEmpty());

        Modal().ScriptFormFailure(
            QStringLiteral("frmSplash"),
            tmfw::FwError(tmfw::ErrInvalidCall,
                          QStringLiteral("Das Formular kann nicht angezeigt werden.")));
        f.W().mHelp_Info->trigger();
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmSplash")).size(), 2);
        QVERIFY(f.Messages().isEmpty());
    }

    // The help window that "&Hilfe" opened closes with the main window.
    void helpClosesWithWindow()
    {
        Open();
        QVERIFY(f.ShowActive());
        const QString sHelp = f.Path(QStringLiteral("hilfe.html"));
        QVERIFY(
            WriteBytes(sHelp, "<html><head><title>Testhilfe</title></head><body>x</body></html>"));
        const QString sBefore = cuFwInit::HelpFile();
        cuFwInit::SetHelpFile(sHelp);
        f.W().mHelp_Help->trigger();
        cuFwInit::SetHelpFile(sBefore);
        QWidget* pHelp = nullptr;
        for (QWidget* p : QApplication::topLevelWidgets())
            if (p->windowTitle() == QStringLiteral("Testhilfe") && p->isVisible())
                pHelp = p;
        QVERIFY(pHelp);
        QVERIFY(f.W().close());
        QVERIFY(!pHelp->isVisible());
    }
};

QBX_TEST_MAIN(TestMainView)
#include "tst_mainview.moc"
