// The program's icon, compiled into this library in every size the desktop asks
// for, so that windows, dialogs and the notification area show it also when the
// program runs from the build tree or is not installed.
#pragma once

#include <QIcon>
#include <QString>

// The name the icon is installed under in the hicolor theme (apps/quillbox.png).
inline const QString AppIconName = QStringLiteral("quillbox");
// The AppStream ID, which is also the menu entry's name without ".desktop".
inline const QString AppDesktopId = QStringLiteral("de.tessmark.quillbox");

// The icon with all its sizes; never null.
QIcon AppIcon();
// The installed icon of the current icon theme, which carries its name to the
// desktop (a notification-area host then draws it itself, sharp at any size);
// AppIcon() where the theme has none.
QIcon ThemedAppIcon();
// Makes ThemedAppIcon() the icon of every window of the program
// (QApplication::setWindowIcon) and names the menu entry those windows belong
// to (QGuiApplication::setDesktopFileName), by which Wayland compositors and
// task bars find the entry's name and icon. Call once after the application
// object exists.
void SetAppIcon();
