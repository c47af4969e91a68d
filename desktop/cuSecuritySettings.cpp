/*
 * Loads the security settings from the registry and writes them back as 32-bit numbers. Read
 * fetches each value through a helper that falls back to the default when the stored data is
 * unusable, and Save writes the same value names without checking ranges. A name changed in one of
 * the two must change in the other, or the saved value is no longer found.
 */
#include "cuSecuritySettings.h"

#include "cuAppExRegistry.h"

#include "tmfw/Framework.h"

#include <QString>

namespace {

const QString Key = QStringLiteral("Security");
constexpr int RegNumber = 4; // value type of a 32-bit number

int ReadSeconds(cuAppExRegistry& reg, const QString& sValue, int lDefault)
{
    bool fOk = false;
    const int l = reg.GetSetting(Key, sValue, tmfw::HKEY_CURRENT_USER, lDefault).toInt(&fOk);
    // Both ends are allowed: 0 and 86400 are kept, while -1, 86401 or text that is not a number
    // give lDefault.
    return fOk && l >= 0 && l <= cuSecuritySettings::MaxSeconds ? l : lDefault;
}

bool ReadFlag(cuAppExRegistry& reg, const QString& sValue, bool fDefault)
{
    bool fOk = false;
    const int l =
        reg.GetSetting(Key, sValue, tmfw::HKEY_CURRENT_USER, fDefault ? 1 : 0).toInt(&fOk);
    // Any number but 0 means true, so 2 counts as set; data that does not convert keeps the
    // default.
    return fOk ? l != 0 : fDefault;
}

void SaveNumber(cuAppExRegistry& reg, const QString& sValue, int l)
{
    reg.SaveSetting(Key, sValue, tmfw::HKEY_CURRENT_USER, l, RegNumber);
}

} // namespace

cuSecuritySettings cuSecuritySettings::Read(cuAppExRegistry& reg)
{
    // Holds the defaults from the member initialisers, so they are written down only in the
    // header.
    const cuSecuritySettings d;
    cuSecuritySettings s;
    s.lLockAfterSeconds = ReadSeconds(reg, QStringLiteral("LockAfterSeconds"), d.lLockAfterSeconds);
    s.fLockOnScreenLock = ReadFlag(reg, QStringLiteral("LockOnScreenLock"), d.fLockOnScreenLock);
    s.fLockOnMinimize = ReadFlag(reg, QStringLiteral("LockOnMinimize"), d.fLockOnMinimize);
    s.lClearClipboardSeconds =
        ReadSeconds(reg, QStringLiteral("ClearClipboardSeconds"), d.lClearClipboardSeconds);
    s.fAutoSave = ReadFlag(reg, QStringLiteral("AutoSave"), d.fAutoSave);
    s.fSaveOnLock = ReadFlag(reg, QStringLiteral("SaveOnLock"), d.fSaveOnLock);
    return s;
}

void cuSecuritySettings::Save(cuAppExRegistry& reg) const
{
    SaveNumber(reg, QStringLiteral("LockAfterSeconds"), lLockAfterSeconds);
    SaveNumber(reg, QStringLiteral("LockOnScreenLock"), fLockOnScreenLock ? 1 : 0);
    SaveNumber(reg, QStringLiteral("LockOnMinimize"), fLockOnMinimize ? 1 : 0);
    SaveNumber(reg, QStringLiteral("ClearClipboardSeconds"), lClearClipboardSeconds);
    SaveNumber(reg, QStringLiteral("AutoSave"), fAutoSave ? 1 : 0);
    SaveNumber(reg, QStringLiteral("SaveOnLock"), fSaveOnLock ? 1 : 0);
}
