#pragma once

namespace ui {

// The layout is made for Arial, Courier New and Tahoma; metric-compatible free fonts stand
// in where those are missing. Wine's Tahoma, where it is installed, is the one font read from
// a file of our own choosing; the first page shows none of it, so it is added only when
// loadDeferredFonts() is first called.
void installFonts();

// Adds the fonts installFonts() left for later, once. Call it before a window or page that
// shows them is painted.
void loadDeferredFonts();

} // namespace ui
