// The settings of the lock and of the clipboard, kept below the key
// "Security" of the application key ("2.0/Security" in the settings file).
#pragma once

class cuAppExRegistry;

struct cuSecuritySettings
{
    // Seconds without keyboard or mouse input before the program locks; 0 never.
    int lLockAfterSeconds = 300;
    // Lock when the desktop's screen locks.
    bool fLockOnScreenLock = true;
    // Lock when the main window is minimised.
    bool fLockOnMinimize = false;
    // Seconds before a copied note text leaves the clipboard; 0 never.
    int lClearClipboardSeconds = 20;
    // Save a few seconds after every change, and when the window locks.
    bool fAutoSave = false;
    bool fSaveOnLock = false;

    // The longest time either number may name: a day.
    static constexpr int MaxSeconds = 86400;

    // Missing values take the defaults above; numbers out of range count as
    // missing, so a typing error in the file never switches the lock off.
    static cuSecuritySettings Read(cuAppExRegistry& reg);
    // Writes every value (32-bit numbers; the flags as 1 or 0).
    void Save(cuAppExRegistry& reg) const;

    bool operator==(const cuSecuritySettings&) const = default;
};
