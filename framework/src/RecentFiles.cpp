// The list of recently used files: newest first, no two entries for the same
// file (names that differ only in letter case are two files on Linux), at most
// MaxCount long. It lives below its registry key as the texts "1".."n" and the
// number "Count", written after every change and read when the key is set.
#include "FrameworkApp.h"
#include "Registry.h"
#include "Services.h"

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace tmfw {

namespace {

const QString SourceName = QStringLiteral("tmFwHlp40.RecentFiles");
const QString CountName = QStringLiteral("Count");
// Entries of the menu "Datei": the list is never longer.
constexpr int MenuEntries = 12;

// One entry. Its path is fixed when it is built, so a changed path always means a new item.
class RecentFileItem final : public IRecentFileItem
{
public:
    explicit RecentFileItem(QString sPath) : m_sPath(std::move(sPath)) {}
    QString Path() const override { return m_sPath; }

private:
    QString m_sPath;
};

class RecentFiles final : public IRecentFiles
{
public:
    explicit RecentFiles(FrameworkApp& app) : m_app(app) {}

    // Replaces the whole list with what the key holds; entries added under an earlier key or
    // without one are dropped from memory. Nothing is saved here, so gaps and doubles that Load
    // skipped stay in the registry until the next change.
    void SetRegistryKey(const QString& sKeyPath) override
    {
        m_sKey = sKeyPath;
        Load();
        Changed(false);
    }

    QString RegistryKey() const override { return m_sKey; }

    // Lowering the limit cuts the oldest entries and saves at once. Raising it brings nothing back
    // by itself, since Load has already left out what did not fit. With 0 the list stays empty and
    // Add does nothing.
    void SetMaxCount(int l) override
    {
        m_lMaxCount = qMax(0, l);
        if (int(m_vItems.size()) > m_lMaxCount) {
            m_vItems.resize(m_lMaxCount);
            Changed(true);
        }
    }

    int MaxCount() const override { return m_lMaxCount; }
    int Count() const override { return int(m_vItems.size()); }

    // Several windows show the list at a time (the main window's menu, the
    // password dialog's): each attached menu is kept up to date until its
    // items are gone, so a menu attached later does not leave an earlier one
    // showing entries that were removed meanwhile.
    void AttachMenu(const QList<QAction*>& vItems) override
    {
        m_vMenus.removeIf([](const Menu& m) {
            return std::none_of(m.begin(), m.end(),
                                [](const QPointer<QAction>& p) { return !p.isNull(); });
        });
        if (vItems.isEmpty()) {
            m_vMenus.clear();
            return;
        }
        Menu menu;
        for (QAction* p : vItems)
            menu.append(p);
        for (Menu& m : m_vMenus)
            if (!m.isEmpty() && m.first() == vItems.first()) {
                m = menu;
                return;
            }
        m_vMenus.append(menu);
    }

    void Refresh() override
    {
        for (const Menu& m : std::as_const(m_vMenus))
            RefreshMenu(m);
    }

    void Add(const QString& sPath) override
    {
        // An empty path names no file; there is nothing to remember.
        if (sPath.isEmpty() || m_lMaxCount == 0)
            return;
        IStringTools& st = m_app.StringToolsService();
        // The old entry goes first, so adding a known file moves it to the top: A, B, C becomes C,
        // A, B after Add(C). It also keeps a full list from losing its last entry needlessly.
        std::erase_if(m_vItems, [&](const std::unique_ptr<RecentFileItem>& p) {
            return p->Path() == sPath || st.SameFile(p->Path(), sPath);
        });
        m_vItems.insert(m_vItems.begin(), std::make_unique<RecentFileItem>(sPath));
        if (int(m_vItems.size()) > m_lMaxCount)
            m_vItems.resize(m_lMaxCount);
        Changed(true);
    }

    // Indexes run from 1 to Count. The reference stays good while other entries move, because the
    // vector holds pointers, but it dies when this entry is removed, cut off or added again.
    const IRecentFileItem& Item(int lIndex) const override
    {
        CheckIndex(lIndex);
        return *m_vItems[lIndex - 1];
    }

    void Remove(int lIndex) override
    {
        CheckIndex(lIndex);
        m_vItems.erase(m_vItems.begin() + (lIndex - 1));
        Changed(true);
    }

private:
    using Menu = QList<QPointer<QAction>>;

    void RefreshMenu(const Menu& vMenu)
    {
        for (qsizetype i = 0; i < vMenu.size(); ++i) {
            QAction* pAction = vMenu[i];
            if (!pAction)
                continue;
            if (i == 0) {
                pAction->setVisible(!m_vItems.empty());
                continue;
            }
            const bool fUsed = i <= qsizetype(m_vItems.size());
            if (fUsed) {
                const QString sPath = m_vItems[i - 1]->Path();
                pAction->setText(MenuText(int(i), sPath));
                pAction->setData(sPath);
                pAction->setToolTip(sPath);
            }
            pAction->setVisible(fUsed);
        }
    }

    static QString MenuText(int lNumber, QString sPath)
    {
        // A single "&" would mark a shortcut letter in the menu and vanish from the path.
        sPath.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Entries 1 to 9 get their digit as shortcut and 10 gets the 0; later ones have none. The
        // path is filled in last, so a "%1" inside it is not taken for a placeholder.
        if (lNumber < 10)
            return QStringLiteral("&%1 %2").arg(lNumber).arg(sPath);
        if (lNumber == 10)
            return QStringLiteral("1&0 %1").arg(sPath);
        return QStringLiteral("%1 %2").arg(lNumber).arg(sPath);
    }

    void CheckIndex(int lIndex) const
    {
        if (lIndex < 1 || lIndex > int(m_vItems.size()))
            throw FwError(ErrSubscript,
                          QStringLiteral("Die Liste der zuletzt geladenen Dateien hat keinen "
                                         "Eintrag %1.")
                              .arg(lIndex),
                          SourceName);
    }

    QString ValuePath(const QString& sName) const
    {
        return m_app.StringToolsService().EnsureTrailing(m_sKey, QStringLiteral("\\")) + sName;
    }

    void Load()
    {
        m_vItems.clear();
        m_vStored.clear();
        if (m_sKey.isEmpty())
            return;
        IRegistry& reg = m_app.RegistryService();
        const int lStoredCount = reg.ReadValue(ValuePath(CountName), HKEY_CURRENT_USER, 0).toInt();
        // A count typed into the file is not trusted: no more entries are read
        // than the menu can show (a count of millions kept the start busy for
        // minutes). Gaps and doubles within that many are still skipped.
        const int lCount = qBound(0, lStoredCount, qMax(m_lMaxCount, MenuEntries));
        for (int i = 1; i <= lCount; ++i) {
            const QString sPath =
                reg.ReadValue(ValuePath(QString::number(i)), HKEY_CURRENT_USER, QString())
                    .toString();
            m_vStored.append(sPath);
            const bool fDuplicate =
                std::any_of(m_vItems.begin(), m_vItems.end(), [&](const auto& p) {
                    return p->Path() == sPath ||
                           m_app.StringToolsService().SameFile(p->Path(), sPath);
                });
            // A hand-edited list may hold gaps, doubles or more than fit.
            if (!sPath.isEmpty() && !fDuplicate && int(m_vItems.size()) < m_lMaxCount)
                m_vItems.push_back(std::make_unique<RecentFileItem>(sPath));
        }
        m_lStoredCount = lStoredCount;
    }

    // Writes what differs from the registry, in one go.
    void Save()
    {
        if (m_sKey.isEmpty())
            return;
        const qsizetype n = qsizetype(m_vItems.size());
        QStringList vNew;
        for (const auto& p : m_vItems)
            vNew.append(p->Path());
        // Entries beyond the new end are emptied so no old path lingers.
        while (vNew.size() < m_vStored.size())
            vNew.append(QString());
        QList<RegValue> vChanges;
        for (qsizetype i = 0; i < vNew.size(); ++i)
            if (i >= m_vStored.size() || m_vStored[i] != vNew[i])
                vChanges.append({QString::number(i + 1), vNew[i], RegSz});
        if (m_lStoredCount != n)
            vChanges.append({CountName, int(n), RegDword});
        if (vChanges.isEmpty())
            return;
        WriteRegistryValues(m_app.RegistryService(), m_sKey, HKEY_CURRENT_USER, vChanges, true);
        m_vStored = vNew;
        m_lStoredCount = int(n);
    }

    void Changed(bool fSave)
    {
        if (fSave)
            Save();
        Refresh();
    }

    FrameworkApp& m_app;
    QString m_sKey;
    int m_lMaxCount = MenuEntries;
    std::vector<std::unique_ptr<RecentFileItem>> m_vItems;
    QList<Menu> m_vMenus;
    QStringList m_vStored; // the texts "1".."n" as the registry holds them
    int m_lStoredCount = 0;
};

} // namespace

std::unique_ptr<IRecentFiles> NewRecentFiles(FrameworkApp& app)
{
    return std::make_unique<RecentFiles>(app);
}

} // namespace tmfw
