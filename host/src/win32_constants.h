// Windows values the host uses that the mingw-w64 headers do not define,
// with their documented values. Kept in this one place.
#ifndef ZANDREL_HOST_WIN32_CONSTANTS_H_
#define ZANDREL_HOST_WIN32_CONSTANTS_H_

#include <windows.h>

// DwmSetWindowAttribute: a BOOL that turns the immersive dark title bar on
// (Windows 10 20H1 and later).
constexpr DWORD kDwmwaUseImmersiveDarkMode = 20;

#endif  // ZANDREL_HOST_WIN32_CONSTANTS_H_
