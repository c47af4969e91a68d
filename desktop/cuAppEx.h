// The settings store: the program's registry access below its application key,
// the framework's window position store and its recent-files list, each made
// on first use and kept until the store is released.
#pragma once

#include "cuAppExRegistry.h"

#include "tmfw/Framework.h"

#include <memory>

class cuAppEx
{
public:
    cuAppEx();
    ~cuAppEx();
    cuAppEx(const cuAppEx&) = delete;
    cuAppEx& operator=(const cuAppEx&) = delete;

    // Sets the application key; binds the window position store and the
    // recent-files list to the given sub-keys of it, each only when its
    // sub-key is not empty.
    void Init(const QString& sRegAppKey, const QString& sFormPosSubKey,
              const QString& sRecentSubKey);

    cuAppExRegistry& Registry();
    tmfw::IFormPositions& FormPos();
    tmfw::IRecentFiles& RecentFiles();

private:
    std::unique_ptr<cuAppExRegistry> m_pRegistry;
    tmfw::IFormPositions* m_pFormPos = nullptr;   // the framework's, not owned
    tmfw::IRecentFiles* m_pRecentFiles = nullptr; // the framework's, not owned
};

// The program-wide settings store: made by the start-up, released at the
// framework shut-down (SetAppEx(nullptr)), before the framework goes.
cuAppEx* AppEx();
// The settings store for code that cannot go on without it: raises 429 "Der
// Einstellungsspeicher ist nicht verfügbar." while there is none.
cuAppEx& TheAppEx();
void SetAppEx(std::unique_ptr<cuAppEx> pAppEx);
