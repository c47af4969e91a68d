// The manual against the real window: every menu path it names is one of the
// window's menus, every key it gives for a command is that command's key, and
// every key of the menus is in its table of keys. The menus are read from a
// live main window, so a renamed item or a new key breaks this test until the
// manual says the same.
#include "MainWindowFixture.h"

#include "mConst.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QtTest>

using namespace uitest;

namespace {

QString ReadManual()
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/help/") +
               qbx::HelpFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A caption as the user reads it: no access-key mark, and without the key
// name that some captions carry after a run of blanks ("&Kopieren   Strg+C").
QString Caption(const QAction* p)
{
    QString s = p->text();
    s.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return s.split(QRegularExpression(QStringLiteral("\\s{2,}|\\t"))).first().trimmed();
}

// The key as the manual writes it: German names of the modifiers.
QString KeyName(const QKeySequence& key)
{
    QString s = key.toString(QKeySequence::PortableText);
    s.replace(QStringLiteral("Ctrl+"), QStringLiteral("Strg+"));
    s.replace(QStringLiteral("Shift+"), QStringLiteral("Umschalt+"));
    s.replace(QStringLiteral("Del"), QStringLiteral("Entf"));
    return s;
}

struct cuMenuItem
{
    QString sPath; // "Datei → Speichern"
    QStringList vKeys;
};

void Collect(const QMenu* pMenu, const QString& sPrefix, QList<cuMenuItem>& v)
{
    for (const QAction* p : pMenu->actions()) {
        if (p->isSeparator() || p->text().isEmpty())
            continue;
        const QString sPath = sPrefix + Caption(p);
        if (p->menu()) {
            Collect(p->menu(), sPath + QStringLiteral(" → "), v);
            continue;
        }
        cuMenuItem item{sPath, {}};
        for (const QKeySequence& key : p->shortcuts())
            item.vKeys << KeyName(key);
        v.append(item);
    }
}

QString Simplified(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
    return s.simplified();
}

// The rows of a table in the manual, each as its cells' texts; a cell of a
// menu path keeps its class in front ("menu:Datei → Öffnen").
QList<QStringList> TableRows(const QString& sHtml, const QString& sAnchor)
{
    QList<QStringList> vRows;
    const qsizetype lStart = sHtml.indexOf(QStringLiteral("<a name=\"%1\">").arg(sAnchor));
    if (lStart < 0)
        return vRows;
    const qsizetype lTable = sHtml.indexOf(QStringLiteral("<table"), lStart);
    const qsizetype lEnd = sHtml.indexOf(QStringLiteral("</table>"), lTable);
    if (lTable < 0 || lEnd < 0)
        return vRows;
    const QString sTable = sHtml.mid(lTable, lEnd - lTable);
    static const QRegularExpression rowRx(QStringLiteral("<tr>(.*?)</tr>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRx(QStringLiteral("<td( class=\"menu\")?>(.*?)</td>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    auto itRow = rowRx.globalMatch(sTable);
    while (itRow.hasNext()) {
        const QString sRow = itRow.next().captured(1);
        QStringList vCells;
        auto itCell = cellRx.globalMatch(sRow);
        while (itCell.hasNext()) {
            const auto m = itCell.next();
            vCells << (m.captured(1).isEmpty() ? QString() : QStringLiteral("menu:")) +
                          Simplified(m.captured(2));
        }
        if (!vCells.isEmpty())
            vRows << vCells;
    }
    return vRows;
}

// Captions the manual names that are not menu items: the buttons and fields of
// the program's dialogs, whose windows are not built here.
const QStringList DialogCaptions = {
    // no-data-file window
    QStringLiteral("Bestehende Datei öffnen"), QStringLiteral("Neue Datei anlegen"),
    QStringLiteral("Programm beenden"), QStringLiteral("Andere Datei ..."),
    // password dialog
    QStringLiteral("Datendatei öffnen ..."), QStringLiteral("Neue Datendatei anlegen"),
    QStringLiteral("OK"),
    // search window
    QStringLiteral("Weitersuchen"), QStringLiteral("Abbrechen"),
    // unlock view
    QStringLiteral("Entsperren"),
    // the buttons of a question
    QStringLiteral("Ja"), QStringLiteral("Nein")};

} // namespace

class TestManualMenus : public QObject
{
    Q_OBJECT

    cuWindowFixture f;
    QList<cuMenuItem> vBar;     // the menu bar's items
    QStringList vPopupCaptions; // the list's and the notification area's pop-up menus
    QString sManual;

    const cuMenuItem* Item(const QString& sPath) const
    {
        for (const cuMenuItem& item : vBar)
            if (item.sPath == sPath)
                return &item;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        f.OpenEnciphered({{"Bank", "IBAN"}});
        for (const QAction* p : f.W().menuBar()->actions())
            if (p->menu())
                Collect(p->menu(), Caption(p) + QStringLiteral(" → "), vBar);
        QList<cuMenuItem> vPopups;
        Collect(f.W().cList, QString(), vPopups);
        Collect(f.W().cTray, QString(), vPopups);
        for (const cuMenuItem& item : vPopups)
            vPopupCaptions << item.sPath;
        sManual = ReadManual();
        QVERIFY(!sManual.isEmpty());
        QVERIFY(vBar.size() >= 20);
    }
    void cleanupTestCase() { f.Release(); }

    // Every name in the manual's menu style is a real path, a step of one, an
    // item of a pop-up menu or a button of a dialog.
    void namesOnlyRealMenuItems()
    {
        QStringList vNames;
        auto it =
            QRegularExpression(QStringLiteral("class=\"menu\">([^<]+)<")).globalMatch(sManual);
        while (it.hasNext())
            vNames << it.next().captured(1).simplified();
        QVERIFY(vNames.size() >= 20);
        for (const QString& s : vNames) {
            bool fKnown = false;
            if (s.contains(QStringLiteral(" → "))) {
                for (const cuMenuItem& item : vBar)
                    fKnown = fKnown || item.sPath == s || item.sPath.startsWith(s + " → ");
            } else {
                fKnown = vPopupCaptions.contains(s) || DialogCaptions.contains(s);
                for (const cuMenuItem& item : vBar)
                    fKnown = fKnown || item.sPath.split(QStringLiteral(" → ")).contains(s);
            }
            QVERIFY2(fKnown, qPrintable(QStringLiteral("the manual names \"%1\"").arg(s)));
        }
    }

    // The table of keys: each row's key is its command's, and every key of the
    // menu bar has its row.
    void keyTableIsTheMenusKeys()
    {
        const QList<QStringList> vRows = TableRows(sManual, QStringLiteral("tasten"));
        QVERIFY(vRows.size() >= 5);
        QStringList vListed;
        for (const QStringList& vCells : vRows) {
            QCOMPARE(vCells.size(), 2);
            if (!vCells[1].startsWith(QStringLiteral("menu:")))
                continue; // a key of a field, not of a menu item
            const QString sPath = vCells[1].mid(5);
            const cuMenuItem* pItem = Item(sPath);
            QVERIFY2(pItem, qPrintable(sPath));
            QVERIFY2(pItem->vKeys.contains(vCells[0]),
                     qPrintable(QStringLiteral("%1: manual %2, menu %3")
                                    .arg(sPath, vCells[0], pItem->vKeys.join(u','))));
            vListed << sPath;
        }
        for (const cuMenuItem& item : vBar)
            if (!item.vKeys.isEmpty())
                QVERIFY2(vListed.contains(item.sPath),
                         qPrintable(QStringLiteral("%1 (%2) is not in the table of keys")
                                        .arg(item.sPath, item.vKeys.join(u','))));
    }

    // The table of everyday commands gives the menu path and its key side by side.
    void commandTableKeysAreTheMenusKeys()
    {
        const QList<QStringList> vRows = TableRows(sManual, QStringLiteral("eintraege"));
        int lChecked = 0;
        for (const QStringList& vCells : vRows) {
            if (vCells.size() < 3 || !vCells[1].startsWith(QStringLiteral("menu:")))
                continue;
            const cuMenuItem* pItem = Item(vCells[1].mid(5));
            QVERIFY2(pItem, qPrintable(vCells[1]));
            QVERIFY2(pItem->vKeys.contains(vCells[2]), qPrintable(vCells[1] + " " + vCells[2]));
            ++lChecked;
        }
        QVERIFY(lChecked >= 3);
    }
};

QBX_TEST_MAIN(TestManualMenus)
#include "tst_manualmenus.moc"
