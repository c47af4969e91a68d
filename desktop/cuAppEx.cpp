/*
 * Keeps one settings store in a file-local pointer and hands it out to the program. Init points
 * the store's registry, window-position and recent-files objects at keys below one application
 * key. It reaches them through the same lazy getters later callers use, so the settings land on
 * the instances those callers receive.
 */
#include "cuAppEx.h"

#include "muFwHlp.h"

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("cuAppEx");
std::unique_ptr<cuAppEx> g_pAppEx;

} // namespace

cuAppEx* AppEx()
{
    // Null until a store is set and again after SetAppEx(nullptr); the caller must test it and
    // does not own it.
    return g_pAppEx.get();
}

cuAppEx& TheAppEx()
{
    if (!g_pAppEx)
        throw FwError(ErrCannotCreateObject,
                      QStringLiteral("Der Einstellungsspeicher ist nicht verfügbar."));
    return *g_pAppEx;
}

void SetAppEx(std::unique_ptr<cuAppEx> pAppEx)
{
    // Destroys the store held before, so pointers and references obtained from it earlier must no
    // longer be used.
    g_pAppEx = std::move(pAppEx);
}

cuAppEx::cuAppEx() = default;
cuAppEx::~cuAppEx() = default;

void cuAppEx::Init(const QString& sRegAppKey, const QString& sFormPosSubKey,
                   const QString& sRecentSubKey)
{
    try {
        Registry().SetAppKey(sRegAppKey);
        // The key "Software\App" with sub-key "Forms" gives "Software\App\Forms".
        auto subKeyPath = [&](const QString& sSubKey) {
            return fwFramework().Library().StringTools().EnsureTrailing(sRegAppKey,
                                                                        QStringLiteral("\\")) +
                   sSubKey;
        };
        // With an empty sub-key the getter is not even called, so the framework's object keeps its
        // settings.
        if (!sFormPosSubKey.isEmpty()) {
            IFormPositions& formPos = FormPos();
            formPos.SetOptionA(true);
            formPos.SetOptionB(true);
            formPos.SetLocation(HKEY_CURRENT_USER, subKeyPath(sFormPosSubKey), 0);
        }
        if (!sRecentSubKey.isEmpty()) {
            IRecentFiles& recent = RecentFiles();
            recent.SetRegistryKey(subKeyPath(sRecentSubKey));
            recent.SetMaxCount(12);
        }
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("Init"));
    }
}

cuAppExRegistry& cuAppEx::Registry()
{
    try {
        if (!m_pRegistry)
            m_pRegistry = std::make_unique<cuAppExRegistry>();
        return *m_pRegistry;
    } catch (...) {
        // Must leave by an exception, since no reference is returned after it.
        fwErrRaise(0, ClassName, QStringLiteral("Registry (Get)"));
    }
}

IFormPositions& cuAppEx::FormPos()
{
    try {
        if (!m_pFormPos)
            m_pFormPos = &fwFramework().Settings().FormPositions();
        return *m_pFormPos;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("FormPos (Get)"));
    }
}

IRecentFiles& cuAppEx::RecentFiles()
{
    try {
        if (!m_pRecentFiles)
            m_pRecentFiles = &fwFramework().Settings().RecentFiles();
        return *m_pRecentFiles;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("RecentFiles (Get)"));
    }
}
