// Fitting a window onto the screen it opens on; used by the stored window
// positions and the help window.
#pragma once

#include <QMargins>
#include <QRect>

namespace tmfw {

// A window's client rectangle moved and shrunk onto the screen it covers most
// (the primary one when it covers none), so that its frame, title bar and
// close box included, lies wholly on that screen.
QRect FitToScreen(QRect r, const QMargins& frame);

} // namespace tmfw
