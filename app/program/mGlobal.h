// The program's entry and its orderly end.
//
// main() creates the QApplication, supplies the main window with
// SetMainWindowFactory, calls Main() and, when that returns true, runs the
// event loop. Main() starts the framework (fwInit), holds the file dialogs,
// creates the application object and lets it find and open the data file;
// only then does it ask the factory for the main window and show it.
//
// The main window's closing calls EndApp() once it has decided to close (after
// the save prompt): EndApp releases the application object (which writes
// "LastPath", "DataFile" and the recent-files list), the file dialogs, the
// settings store and the framework, unloads every remaining window and gives
// up the single-instance lock.
#pragma once

#include "tmfw/Framework.h"

#include <QWidget>

#include <functional>

// The factory returns a new, not yet shown top-level window for the open data
// file (App() is set and holds it). Main() shows it; the window belongs to the
// program from then on and is unloaded by EndApp. Its close event must call
// EndApp() when it really closes.
void SetMainWindowFactory(std::function<QWidget*()> fnFactory);
// The window the factory made, nullptr before Main() showed it and after it
// was unloaded. A second start brings it forward.
QWidget* MainWindow();

// How the program ends when it is told to (SIGTERM, SIGHUP) and nobody can be
// asked: the function saves what is unsaved and closes the main window, which
// ends the program as a session end does. It returns false while there is no
// window to end yet; the request is then tried again shortly. A modal window
// that is open gets its cancel first, so that its caller carries on.
void SetEndUnasked(std::function<bool()> fnEnd);
// Runs that end now (the program's signal handling calls it; tests too).
void EndOnRequest();
// Whether the program was told to end and the end has not reached the main
// window yet: an answer given by a question that the end closed counts as
// cancelled, never as "Nein".
bool EndIsRequested();

// A second start handed over a data file (its command line named one): the
// function offers to open it in the main window, by the same steps and
// questions as "Öffnen". It returns false while there is no main window to
// take it; while a modal window is open or there is none, the path waits.
void SetOpenHandedOver(std::function<bool(const QString&)> fnOpen);
void OpenHandedOver(const QString& sPath);

// A start with --lock asked this instance to lock: the function locks the
// main window as its other lock triggers do. Before there is a main window
// (start-up dialogs) no data file is shown, and the request is dropped.
void SetLockOnRequest(std::function<void()> fnLock);
void LockOnRequest();

// True when the program runs on (main window shown); false when it has ended
// already (second instance, framework failure, the user ended it in a
// start-up dialog, or an error that was shown).
bool Main();
void EndApp();

// The framework's file dialogs, held from Main() to EndApp(). Outside that
// span (tests, tools) the framework's own object; raises 429 without a
// framework.
tmfw::IFileDialogs& FileDialogs();

// The hook Main() gives the data file reader: repaints the windows now and
// then while a large file is read; input waits until the file is open.
void KeepWindowsPainted();

// Registers the program's forms behind the modal seam ("frmPassword",
// "frmDataFile", "dlgNewDataFile", "fuFwCore", "frmSplash"). Main() does it first; tests
// that drive the real forms through the seam call it themselves.
void RegisterForms();
