// The host's native top-level window. It registers the window class,
// creates the window hidden at a logical size scaled to its monitor's DPI,
// gives it the application icon, routes every message to the object that
// created it, makes the title bar follow the user's light or dark app
// theme, and keeps one content child filling its client area. It knows
// nothing of the engine; FlutterWindow puts the engine's view in as the
// content. Main thread only.
#ifndef ZANDREL_HOST_WIN32_WINDOW_H_
#define ZANDREL_HOST_WIN32_WINDOW_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "app_icon.h"

// A position in logical pixels: one logical pixel is one physical pixel
// at 96 DPI.
struct LogicalPoint {
  int32_t x;
  int32_t y;
};

// A size in logical pixels.
struct LogicalSize {
  int32_t width;
  int32_t height;
};

// The name of the host's top-level window class; the single-instance guard
// finds a running main window by it.
inline constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

class Win32Window {
 public:
  Win32Window();
  // Destroys the window if it still exists. By then the derived part is
  // gone, so this runs the base OnDestroy, not an override.
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the top-level window, hidden, with `title`, its outer frame at
  // `origin` and `size` scaled by the DPI of the monitor nearest to
  // `origin`. A window this object made before is destroyed first.
  // Returns false when the window cannot be created (then nothing else
  // happens) or when OnCreate returns false (the window then stays until
  // this object is destroyed).
  bool Create(const std::wstring& title, const LogicalPoint& origin,
              const LogicalSize& size);

  // Runs OnDestroy and destroys the window if there is one, with the icons
  // Create loaded for it. When no Win32Window object is left, the window
  // class is unregistered.
  void Destroy();

  // Makes `content` the child that fills the client area and has the
  // keyboard focus. The content is not owned: it goes with its parent.
  void SetContentWindow(HWND content);

  // The top-level window; null before Create and after destruction.
  HWND GetWindowHandle() const { return window_handle_; }

  // The client rectangle of the top-level window, in physical pixels.
  RECT GetClientBounds() const;

  // When `quit` is true, the window's destruction ends the message loop.
  void SetQuitOnDestroy(bool quit) { quit_on_destroy_ = quit; }

  // Sets the dark title bar of `window` from the user's
  // "AppsUseLightTheme" setting: on for 0, off for any other number. When
  // the setting cannot be read as a number the title bar is left as it is.
  static void UpdateTheme(HWND window);

  // The procedure of the window class: hands each message to the object
  // that created the window, or to default processing while there is none.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept;

 protected:
  // Handles every message the window gets after WM_NCCREATE.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) noexcept;

  // The last step of Create; its result becomes Create's result.
  virtual bool OnCreate();

  // The first step of Destroy. It can run more than once for one window:
  // destroying the window runs Destroy again from WM_DESTROY.
  virtual void OnDestroy();

 private:
  bool quit_on_destroy_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;  // not owned
  // This window's own icons: loaded by Create, released from the window
  // at its WM_DESTROY.
  WindowIcons icons_;
};

#endif  // ZANDREL_HOST_WIN32_WINDOW_H_
