// The program's icon, compiled into this library in every size the desktop asks
// for, so that windows, dialogs and the notification area show it also when the
// program runs from the build tree or is not installed.
#pragma once

#include <QIcon>

// The icon with all its sizes; never null.
QIcon AppIcon();
// Makes it the icon of every window of the program (QApplication::setWindowIcon).
// Call once after the application object exists.
void SetAppIcon();
