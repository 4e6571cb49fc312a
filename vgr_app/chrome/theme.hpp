#pragma once
// The application's one dark theme: Fusion, the palette, the style sheet and
// the window icon, applied once per process.
#include <QString>

class QApplication;

namespace vgr_app {

// The application-wide style sheet with the placeholders @DOCK_CLOSE_ICON@,
// @DOCK_FLOAT_ICON@, @SPIN_UP_ICON@ and @SPIN_DOWN_ICON@ for the asset paths.
extern const char* const STYLE_SHEET;

// STYLE_SHEET with the placeholders replaced by the asset paths.
QString application_style_sheet();

// Does nothing for a null application or one that already carries the theme.
void apply_application_theme(QApplication* application);

}  // namespace vgr_app
