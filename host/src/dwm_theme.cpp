/*
 * Sends the title bar mode through a function pointer that starts as the real DWM call.
 */
#include "dwm_theme.h"

#include <dwmapi.h>

#include "win32_constants.h"

DwmSetWindowAttributeFunction dwm_set_window_attribute = DwmSetWindowAttribute;

void ApplyDarkTitleBar(HWND window, BOOL dark) {
  dwm_set_window_attribute(window, kDwmwaUseImmersiveDarkMode, &dark,
                           sizeof(dark));
}
