// The view of an engine: the child window it draws into.
#ifndef FLUTTER_STANDIN_FLUTTER_FLUTTER_VIEW_H_
#define FLUTTER_STANDIN_FLUTTER_FLUTTER_VIEW_H_

#include "flutter_windows.h"

namespace flutter {

// Identifies a view within its engine.
typedef int64_t FlutterViewId;

class FlutterView {
 public:
  explicit FlutterView(FlutterDesktopViewRef view) : view_(view) {}
  virtual ~FlutterView() = default;

  FlutterView(const FlutterView&) = delete;
  FlutterView& operator=(const FlutterView&) = delete;

  HWND GetNativeWindow() { return FlutterDesktopViewGetHWND(view_); }

 private:
  FlutterDesktopViewRef view_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_FLUTTER_VIEW_H_
