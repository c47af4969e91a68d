// Window and control sizes are designed in twips (1/1440 inch). On screen they
// follow the screen's logical DPI, so a dialog keeps its proportions to the
// text when the desktop scales its fonts.
#pragma once

class QWidget;

// Pixels for a length in twips on the screen of pWidget (the primary screen
// when pWidget is nullptr or not yet placed): 15 twips per pixel at 96 dpi.
int TwipsToPixels(int lTwips, const QWidget* pWidget = nullptr);
