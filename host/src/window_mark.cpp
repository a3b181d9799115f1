/*
 * Stores the object's own address as a window property and later compares it to tell whether the
 * handle still means the same window.
 */
#include "window_mark.h"

namespace {

// The property every mark sets; its value tells the marks apart.
constexpr wchar_t kMarkProperty[] = L"ZandrelNotes.WindowMark";

}  // namespace

WindowMark::WindowMark(HWND window) : window_(window) {
  SetPropW(window_, kMarkProperty, static_cast<HANDLE>(this));
}

WindowMark::~WindowMark() {
  // If a later mark has overwritten the property, Window() gives null and that mark stays in
  // place.
  if (Window() != nullptr) RemovePropW(window_, kMarkProperty);
}

HWND WindowMark::Window() const {
  if (!IsWindow(window_)) return nullptr;
  DWORD process = 0;
  GetWindowThreadProcessId(window_, &process);
  if (process != GetCurrentProcessId()) return nullptr;
  if (GetPropW(window_, kMarkProperty) != static_cast<const void*>(this)) {
    return nullptr;
  }
  return window_;
}
