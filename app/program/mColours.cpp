/*
 * Weighs each colour by its relative luminance, turns two luminances into a ratio, and keeps the
 * palette colour with the highest ratio against a background.
 */
#include "mColours.h"

#include <cmath>

namespace qbx {

namespace {

double Channel(double c)
{
    // Undoes the sRGB curve for a channel from 0 to 1, since luminance adds up only in linear
    // light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) +
           0.0722 * Channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, const QPalette& pal)
{
    QColor best = pal.color(QPalette::Text);
    double rBest = ContrastRatio(best, background);
    for (const QPalette::ColorRole eRole :
         {QPalette::WindowText, QPalette::Base, QPalette::Window, QPalette::HighlightedText}) {
        const QColor c = pal.color(eRole);
        const double r = ContrastRatio(c, background);
        // Strictly greater, so on a tie the earlier role stays, Text first.
        if (r > rBest) {
            best = c;
            rBest = r;
        }
    }
    return best;
}

} // namespace qbx
