/*
 * Gathers the embedded PNGs into one icon, the fallback for the theme's.
 */
#include "mAppIcon.h"

#include <QApplication>

QIcon AppIcon()
{
    QIcon icon;
    for (int lSize : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/quillbox/icons/quillbox-%1.png").arg(lSize),
                     QSize(lSize, lSize));
    return icon;
}

QIcon ThemedAppIcon()
{
    // The fallback is built on each call, even when the theme has the icon.
    return QIcon::fromTheme(AppIconName, AppIcon());
}

void SetAppIcon()
{
    QApplication::setWindowIcon(ThemedAppIcon());
    QGuiApplication::setDesktopFileName(AppDesktopId);
}
