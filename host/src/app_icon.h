// The application icon: icon group 101 in the executable's resources.
#ifndef ZANDREL_HOST_APP_ICON_H_
#define ZANDREL_HOST_APP_ICON_H_

#include <windows.h>

constexpr WORD kAppIconResourceId = 101;

// One window's own application icons, the big one at SM_CXICON by
// SM_CYICON and the small one at SM_CXSMICON by SM_CYSMICON, loaded for
// that window alone: window code commonly replaces a window's icon and
// destroys the one it gets back, which must leave every other window's
// icons alive.
//
// A window never owns the icons it is given, so the host destroys them
// itself, while their window still exists: WM_SETICON hands the old icon
// to whoever replaces it, so an icon the window no longer shows belongs
// to that code now and is left to it. Icons never released from their
// window (it went without the host seeing it) are kept, not destroyed: a
// handle that may have been handed on is never destroyed. Move-only; main
// thread only.
class WindowIcons {
 public:
  // Loads both from the executable; an icon that does not load (the
  // executable has no icon 101) is null.
  static WindowIcons Load();

  WindowIcons() = default;
  ~WindowIcons() = default;
  WindowIcons(WindowIcons&& other) noexcept;
  WindowIcons& operator=(WindowIcons&& other) noexcept;
  WindowIcons(const WindowIcons&) = delete;
  WindowIcons& operator=(const WindowIcons&) = delete;

  HICON big_icon() const { return big_; }
  HICON small_icon() const { return small_; }

  // Ends the hold on the icons given to `window`: each that the window
  // still shows is taken off it (WM_SETICON with no icon) and destroyed;
  // each that it no longer shows is left to the code that replaced it.
  // Holds none afterwards.
  // REQUIRES: `window` still exists (its WM_DESTROY at the latest).
  void ReleaseFrom(HWND window);

 private:
  HICON big_ = nullptr;
  HICON small_ = nullptr;
};

#endif  // ZANDREL_HOST_APP_ICON_H_
