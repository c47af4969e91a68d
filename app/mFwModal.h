// The program's side of the modal seam. Every modal interaction goes through
// fwModal(); the running program shows real windows, tests install a scripted
// handler with fwSetModalHandler.
#pragma once

#include "tmfw/IModalHandler.h"

#include <functional>

class QFont;
class QMessageBox;

// The handler in use: the installed one, else the one that shows real windows.
tmfw::IModalHandler& fwModal();
// Installs a handler (nullptr goes back to real windows). Not owned.
void fwSetModalHandler(tmfw::IModalHandler* pHandler);
// A handler that always forwards to fwModal(); handed to the framework so that
// a handler installed later still receives the framework's dialogs.
tmfw::IModalHandler* fwModalProxy();

// The program's own dialogs register here under their form name; the real
// handler's ShowForm runs them.
using FwFormRunner = std::function<int(QVariantMap&)>;
void fwRegisterForm(const QString& sFormName, FwFormRunner fnRun);

// How a message-box style code (16, 35, 36, 48, 64, 292, 308, ...) looks in
// Qt: icon, buttons, default and escape button. The answer of a pressed
// standard button as 1, 2, 6 or 7.
void fwSetupMessageBox(QMessageBox& box, int lStyle);
int fwAnswerOf(int lButton);

// The font the font dialog opens on for a choice: its style named after one
// the family really has (a family without a "Normal" style would otherwise
// open on its first style, such as "Oblique").
QFont fwFontForDialog(const tmfw::FontChoice& choice);
// Takes the dialog's answer into io, unless it is the font the dialog opened
// on: OK without a change keeps the choice exactly as it came (name, a size
// with fractions, styles). Returns whether io changed.
bool fwTakeFontAnswer(tmfw::FontChoice& io, const QFont& offered, const QFont& chosen);
