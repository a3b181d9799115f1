// Recognises one window again later. A window handle alone does not: once
// its window is destroyed, the system may give the same handle to another
// window, of this process or another. A WindowMark puts a property of its
// own on the window and later accepts the handle only while that window
// still carries it. Main thread only.
#ifndef ZANDREL_HOST_WINDOW_MARK_H_
#define ZANDREL_HOST_WINDOW_MARK_H_

#include <windows.h>

class WindowMark {
 public:
  // Marks `window`. A window that cannot be marked (not a live window) is
  // never recognised.
  explicit WindowMark(HWND window);
  // Takes the mark off the window if it is still there.
  ~WindowMark();

  // The mark is its own address: it can be neither copied nor moved.
  WindowMark(const WindowMark&) = delete;
  WindowMark& operator=(const WindowMark&) = delete;

  // The marked window while it is alive, belongs to this process and still
  // carries this mark; null once it is gone, whatever window then has its
  // handle.
  HWND Window() const;

 private:
  HWND window_;
};

#endif  // ZANDREL_HOST_WINDOW_MARK_H_
