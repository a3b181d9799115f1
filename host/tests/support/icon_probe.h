// What a window's icons are, read back from the system.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_ICON_PROBE_H_
#define ZANDREL_HOST_TESTS_SUPPORT_ICON_PROBE_H_

#include <windows.h>

// The window's big (ICON_BIG) or small (ICON_SMALL) icon; null for none.
HICON IconOf(HWND window, WPARAM which);

// Whether `icon` names a live icon. Right after an icon is destroyed, and
// before any other icon is made, its handle names none.
bool IconIsAlive(HICON icon);

// The icon's size in pixels; 0 by 0 when it is not a live icon.
SIZE IconSize(HICON icon);

#endif  // ZANDREL_HOST_TESTS_SUPPORT_ICON_PROBE_H_
