/*
 * Converts twips using the DPI of the widget's screen, else the primary screen's, else 96; 100
 * twips at 96 give 7 pixels.
 */
#include "mTwips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

int TwipsToPixels(int lTwips, const QWidget* pWidget)
{
    QScreen* pScreen = pWidget ? pWidget->screen() : nullptr;
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    const double dDpi = pScreen ? pScreen->logicalDotsPerInch() : 96.0;
    return int(std::lround(lTwips * (dDpi > 0 ? dDpi : 96.0) / 1440.0));
}
