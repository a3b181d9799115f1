/*
 * Loads a window's big and small icons and later destroys those the window still shows. Handles
 * leave their members through std::exchange, so a moved-from object or a second release finds
 * null.
 */
#include "app_icon.h"

#include <utility>

namespace {

HICON LoadAppIcon(int width_metric, int height_metric) {
  // Without LR_SHARED the handle is the caller's own, which DestroyIcon requires.
  return static_cast<HICON>(LoadImageW(
      GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResourceId),
      IMAGE_ICON, GetSystemMetrics(width_metric),
      GetSystemMetrics(height_metric), LR_DEFAULTCOLOR));
}

// Destroys `icon` if `window` still shows it as its `which` icon, after
// taking it off the window.
void ReleaseIcon(HWND window, WPARAM which, HICON icon) {
  if (icon == nullptr) return;
  const auto shown =
      reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
  if (shown != icon) return;
  // Comes first, so the window is not left with a destroyed icon.
  SendMessageW(window, WM_SETICON, which, /*lParam=*/0);
  DestroyIcon(icon);
}

}  // namespace

WindowIcons WindowIcons::Load() {
  WindowIcons icons;
  icons.big_ = LoadAppIcon(SM_CXICON, SM_CYICON);
  icons.small_ = LoadAppIcon(SM_CXSMICON, SM_CYSMICON);
  return icons;
}

WindowIcons::WindowIcons(WindowIcons&& other) noexcept
    : big_(std::exchange(other.big_, nullptr)),
      small_(std::exchange(other.small_, nullptr)) {}

WindowIcons& WindowIcons::operator=(WindowIcons&& other) noexcept {
  // Handles held before are dropped without DestroyIcon, as a window may still use them.
  big_ = std::exchange(other.big_, nullptr);
  small_ = std::exchange(other.small_, nullptr);
  return *this;
}

void WindowIcons::ReleaseFrom(HWND window) {
  ReleaseIcon(window, ICON_BIG, std::exchange(big_, nullptr));
  ReleaseIcon(window, ICON_SMALL, std::exchange(small_, nullptr));
}
