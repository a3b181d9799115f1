// An engine with a view: makes the engine from a project, starts it and
// gives it a child window of the asked size. Destroying the controller
// ends the view and the engine with all its channel handlers.
#ifndef FLUTTER_STANDIN_FLUTTER_FLUTTER_VIEW_CONTROLLER_H_
#define FLUTTER_STANDIN_FLUTTER_FLUTTER_VIEW_CONTROLLER_H_

#include <windows.h>

#include <memory>
#include <optional>

#include "dart_project.h"
#include "flutter_engine.h"
#include "flutter_view.h"
#include "flutter_windows.h"

namespace flutter {

class FlutterViewController {
 public:
  // |width| and |height| in physical pixels. When the engine cannot start,
  // "Failed to create view controller." goes to standard error and the
  // controller has no view; it keeps an engine object whose engine is
  // gone, so that nothing but destruction may be asked of it (fonts,
  // messages and the messenger reach a destroyed engine).
  FlutterViewController(int width, int height, const DartProject& project);
  virtual ~FlutterViewController();

  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;

  // The id of the view within its engine (its implicit view: 0).
  // REQUIRES: the controller has a view (its start succeeded).
  FlutterViewId view_id() const;

  // The engine object, also after a failed start (see above).
  FlutterEngine* engine() { return engine_.get(); }
  // Null after a failed start.
  FlutterView* view() { return view_.get(); }

  // Schedules a new frame.
  void ForceRedraw();

  // Offers a message of the top-level window to the engine and its
  // plugins; a value when one of them consumed it.
  // REQUIRES: the controller has a view (its start succeeded).
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd,
                                                  UINT message,
                                                  WPARAM wparam,
                                                  LPARAM lparam);

 private:
  std::unique_ptr<FlutterEngine> engine_;
  FlutterDesktopViewControllerRef controller_ = nullptr;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace flutter

#endif  // FLUTTER_STANDIN_FLUTTER_FLUTTER_VIEW_CONTROLLER_H_
