// Colours that must stay readable whatever the desktop's palette: light and
// dark themes alike. The measure is the contrast ratio of two colours as the
// accessibility guidelines define it (1 for equal colours, 21 for black on
// white; 4.5 reads as body text).
#pragma once

#include <QColor>
#include <QPalette>

namespace qbx {

double ContrastRatio(const QColor& a, const QColor& b);
// The text colour of the palette (its text, window text, base, window and
// highlighted text) that stands out most from the background.
QColor ReadableOn(const QColor& background, const QPalette& pal);

} // namespace qbx
