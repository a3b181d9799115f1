// The application icon: icon group 101 in the executable's resources.
#ifndef ZANDREL_HOST_APP_ICON_H_
#define ZANDREL_HOST_APP_ICON_H_

#include <windows.h>

constexpr WORD kAppIconResourceId = 101;

// The application icon from the executable at the size the two system
// metrics give (for example SM_CXICON by SM_CYICON). Returns null when the
// executable has no such icon.
//
// Each size is loaded once and kept for the life of the process: a window
// never owns the icons it is given, so an icon loaded for every window
// (the main window made again, each sub-window) would outlive it. The
// caller must not destroy the icon. Main thread only.
HICON LoadAppIcon(int width_metric, int height_metric);

#endif  // ZANDREL_HOST_APP_ICON_H_
