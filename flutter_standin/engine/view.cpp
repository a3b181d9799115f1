// View controllers and their views: the view is a real child window that
// paints a placeholder of the application, and the controller offers the
// top-level window's messages to the engine and its plugins.

#include <cstdlib>
#include <iostream>
#include <vector>

#include "engine_state.h"
#include "standin/control.h"
#include "startup_script.h"

namespace standin {
namespace {

constexpr wchar_t kViewClass[] = L"ZANDREL_STANDIN_VIEW";
constexpr wchar_t kParkingClass[] = L"ZANDREL_STANDIN_VIEW_PARKING";
constexpr wchar_t kPlaceholderText[] = L"Zandrel Notes (stand-in engine)";

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

void PaintPlaceholder(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH background = CreateSolidBrush(RGB(0x1f, 0x4e, 0x5a));
  FillRect(dc, &client, background);
  DeleteObject(background);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0xff, 0xff, 0xff));
  DrawTextW(dc, kPlaceholderText, -1, &client,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(window, &paint);
}

LRESULT CALLBACK ViewProc(HWND window,
                          UINT message,
                          WPARAM wparam,
                          LPARAM lparam) noexcept {
  switch (message) {
    case WM_PAINT:
      PaintPlaceholder(window);
      OnViewPainted(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case kRunStartupScript:
      RunStartupScript(window);
      return 0;
    case WM_COPYDATA:
      return RunCopyDataCall(window,
                             reinterpret_cast<const COPYDATASTRUCT*>(lparam));
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Registered once per process; a class that exists already is fine.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW window_class = {};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ThisModule();
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = name;
  return RegisterClassW(&window_class) != 0 ||
         GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool RegisterClasses() {
  static bool registered = false;
  if (!registered) {
    registered = RegisterWindowClass(kViewClass, &ViewProc) &&
                 RegisterWindowClass(kParkingClass, &DefWindowProcW);
  }
  return registered;
}

// A hidden top-level window that holds views until the host takes them.
HWND ParkingWindow() {
  static HWND parking = nullptr;
  if (parking == nullptr || !IsWindow(parking)) {
    parking = CreateWindowExW(0, kParkingClass, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                              /*hWndParent=*/nullptr, /*hMenu=*/nullptr,
                              ThisModule(), /*lpParam=*/nullptr);
  }
  return parking;
}

}  // namespace

void OnViewPainted(HWND view_window) {
  FlutterDesktopEngine* engine = StandinEngineOfView(view_window);
  if (engine == nullptr || engine->next_frame_callback == nullptr) {
    return;
  }
  // Taken out first: the callback may ask for the frame after this one.
  VoidCallback callback = engine->next_frame_callback;
  engine->next_frame_callback = nullptr;
  callback(engine->next_frame_user_data);
}

HWND CreateViewWindow(int width, int height) {
  if (!RegisterClasses()) {
    return nullptr;
  }
  HWND parent = ParkingWindow();
  if (parent == nullptr) {
    return nullptr;
  }
  return CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0,
                         width, height, parent, /*hMenu=*/nullptr,
                         ThisModule(), /*lpParam=*/nullptr);
}

}  // namespace standin

extern "C" {

FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(
    int width,
    int height,
    FlutterDesktopEngineRef engine) {
  if (!standin::IsLiveEngine(engine)) {
    return nullptr;
  }
  if (!engine->running && !FlutterDesktopEngineRun(engine, nullptr)) {
    FlutterDesktopEngineDestroy(engine);
    return nullptr;
  }
  HWND window = standin::CreateViewWindow(width, height);
  if (window == nullptr) {
    FlutterDesktopEngineDestroy(engine);
    return nullptr;
  }
  auto* controller = new FlutterDesktopViewController();
  controller->engine = engine;
  controller->view.window = window;
  engine->controller = controller;
  standin::OnEngineStartedWithView(engine, window);
  return controller;
}

void FlutterDesktopViewControllerDestroy(
    FlutterDesktopViewControllerRef controller) {
  if (controller == nullptr) {
    return;
  }
  // The view may have gone already with the host's top-level window.
  if (IsWindow(controller->view.window)) {
    DestroyWindow(controller->view.window);
  }
  FlutterDesktopEngineDestroy(controller->engine);
  delete controller;
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(
    FlutterDesktopViewControllerRef controller) {
  return controller->engine;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(
    FlutterDesktopViewControllerRef controller) {
  return &controller->view;
}

FlutterDesktopViewId FlutterDesktopViewControllerGetViewId(
    FlutterDesktopViewControllerRef controller) {
  (void)controller;
  // Every engine's first view is its implicit view, id 0; a controller
  // made here always holds its engine's first and only view.
  return 0;
}

void FlutterDesktopViewControllerForceRedraw(
    FlutterDesktopViewControllerRef controller) {
  ++controller->redraws;
  InvalidateRect(controller->view.window, nullptr, FALSE);
}

bool FlutterDesktopViewControllerHandleTopLevelWindowProc(
    FlutterDesktopViewControllerRef controller,
    HWND hwnd,
    UINT message,
    WPARAM wparam,
    LPARAM lparam,
    LRESULT* result) {
  // The engine dereferences the controller; the stand-in stops at once
  // instead of relying on undefined behaviour to crash.
  if (controller == nullptr) {
    std::cerr << "Top-level message for a view controller that does not exist"
              << std::endl;
    std::abort();
  }
  ++controller->top_level_messages[message];
  const standin::ProcessState& state = standin::State();
  if (state.consumed_message != 0 && message == state.consumed_message) {
    *result = state.consumed_result;
    return true;
  }
  // Copied: a delegate may unregister itself.
  std::vector<FlutterDesktopEngine::WindowProcDelegate> delegates =
      controller->engine->window_proc_delegates;
  for (const auto& delegate : delegates) {
    LRESULT delegate_result = 0;
    if (delegate.callback(hwnd, message, wparam, lparam, delegate.user_data,
                          &delegate_result)) {
      *result = delegate_result;
      return true;
    }
  }
  return false;
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  return view != nullptr ? view->window : nullptr;
}

}  // extern "C"
