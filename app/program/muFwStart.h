// The framework's start and end, and the single-instance check: the part of the
// framework helpers that stands above the settings store (the error helpers
// below everything are in app/muFwHlp.h).
#pragma once

#include <QString>

class QWidget;

// Window show commands as ForceForeground takes them.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

// Starts the toolkit's German texts, takes the single-instance lock (a second
// instance asks the running one to come forward and ends), creates and
// configures the framework and, when sRegAppKey is not empty, the settings
// store. True when the program may go on; on false everything is cleaned up
// and the user has been told.
bool fwInit(const QString& sSupportEMail, bool fSingleInstance, const QString& sRegAppKey,
            const QString& sFormPosSubKey, const QString& sRecentSubKey);
// Releases the settings store and the framework, unloads every window when
// fUnloadForms, and gives up the single-instance lock. Never raises.
void fwTerminate(bool fUnloadForms);
// Closes and deletes every top-level window of the program, last first.
void UnloadAllForms();

// Asks the running instance to bring its window forward; true when it did.
bool ActivatePrevInstance();
// Shows (restores when minimised, for SW_SHOWNORMAL), raises and activates
// the window; true when it is visible and not minimised afterwards.
bool ForceForeground(QWidget* hWnd, int nCmdShow);

// True while this process holds the single-instance lock.
bool fwHoldsInstanceLock();
