// The title bar's light or dark mode as the Desktop Window Manager applies
// it. The DWM call goes through a replaceable function so that the mode
// the host asks for can be observed: some systems (Wine among them) accept
// the attribute and change nothing on screen.
#ifndef ZANDREL_HOST_DWM_THEME_H_
#define ZANDREL_HOST_DWM_THEME_H_

#include <windows.h>

using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND window,
                                                      DWORD attribute,
                                                      LPCVOID value,
                                                      DWORD value_size);

// The function that applies window attributes; DwmSetWindowAttribute
// unless replaced. Main thread only.
extern DwmSetWindowAttributeFunction dwm_set_window_attribute;

// Turns the immersive dark title bar of `window` on or off. The result is
// ignored: a system without the attribute keeps its default title bar.
void ApplyDarkTitleBar(HWND window, BOOL dark);

#endif  // ZANDREL_HOST_DWM_THEME_H_
