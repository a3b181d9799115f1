/*
 * Asks a window for its icon by message and measures icons through GetIconInfo; IconIsAlive rests
 * on IconSize giving 0 by 0 for a handle that GetIconInfo rejects.
 */
#include "icon_probe.h"

HICON IconOf(HWND window, WPARAM which) {
  return reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
}

bool IconIsAlive(HICON icon) {
  const SIZE size = IconSize(icon);
  return size.cx != 0 && size.cy != 0;
}

SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask,
             sizeof(bitmap), &bitmap);
  // GetIconInfo creates these bitmaps for the caller, so skipping the deletes would leak GDI
  // objects on each call.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}
