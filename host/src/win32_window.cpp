#include "win32_window.h"

#include "app_icon.h"
#include "dwm_theme.h"
#include "flutter_windows.h"

namespace {

// Number of Win32Window objects alive; the class is unregistered when the
// last one goes.
int32_t live_window_count = 0;

// Whether this process has registered the window class. Lives for the
// whole process; never destroyed, so that no window outlives it.
class WindowClassRegistration {
 public:
  static WindowClassRegistration& Get() {
    static WindowClassRegistration* instance = new WindowClassRegistration();
    return *instance;
  }

  // Registers the class unless this process already did. A failed
  // registration is not retried: the window creation that follows fails.
  void Register() {
    if (registered_) return;
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = Win32Window::WindowProc;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = LoadIconW(window_class.hInstance,
                                   MAKEINTRESOURCEW(kAppIconResourceId));
    window_class.hCursor = LoadCursorW(/*hInstance=*/nullptr, IDC_ARROW);
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = kWindowClassName;
    RegisterClassW(&window_class);
    registered_ = true;
  }

  void Unregister() {
    UnregisterClassW(kWindowClassName, /*hInstance=*/nullptr);
    registered_ = false;
  }

 private:
  bool registered_ = false;
};

// Scales a logical coordinate to physical pixels, truncating toward zero.
int32_t Scale(int32_t logical, double scale_factor) {
  return static_cast<int32_t>(static_cast<double>(logical) * scale_factor);
}

// Lets the system scale the title bar and frame with the monitor's DPI,
// where this version of Windows has the function.
void EnableFrameDpiScaling(HWND window) {
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (user32 == nullptr) return;
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void*>(
          GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  FreeLibrary(user32);
}

// Gives the window `icons` as its big and small icons; a failed load sets
// a null icon.
void SetWindowIcons(HWND window, const WindowIcons& icons) {
  SendMessageW(window, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(icons.big_icon()));
  SendMessageW(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(icons.small_icon()));
}

// Moves `child` over the whole client area of `parent`.
void FillClientArea(HWND parent, HWND child) {
  RECT frame;
  GetClientRect(parent, &frame);
  MoveWindow(child, frame.left, frame.top, frame.right - frame.left,
             frame.bottom - frame.top, /*bRepaint=*/TRUE);
}

Win32Window* ObjectOfWindow(HWND window) {
  return reinterpret_cast<Win32Window*>(
      GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

Win32Window::Win32Window() { ++live_window_count; }

Win32Window::~Win32Window() {
  --live_window_count;
  Destroy();
}

bool Win32Window::Create(const std::wstring& title, const LogicalPoint& origin,
                         const LogicalSize& size) {
  Destroy();
  WindowClassRegistration::Get().Register();

  const POINT target_point{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  const UINT dpi = FlutterDesktopGetDpiForMonitor(monitor);
  const double scale_factor = dpi / 96.0;

  // Without WS_VISIBLE: the host never shows its window; the application
  // does, through a plugin, once it has something to show.
  HWND window = CreateWindowExW(
      /*dwExStyle=*/0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
      Scale(origin.x, scale_factor), Scale(origin.y, scale_factor),
      Scale(size.width, scale_factor), Scale(size.height, scale_factor),
      /*hWndParent=*/nullptr, /*hMenu=*/nullptr, GetModuleHandleW(nullptr),
      /*lpParam=*/this);
  if (window == nullptr) {
    // The system may drop a window whose creation failed after WM_NCCREATE
    // without sending WM_DESTROY; no handle of it may stay behind.
    window_handle_ = nullptr;
    return false;
  }

  icons_ = WindowIcons::Load();
  SetWindowIcons(window, icons_);
  UpdateTheme(window);
  return OnCreate();
}

void Win32Window::Destroy() {
  OnDestroy();  // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall): from the destructor the base OnDestroy is meant (win32_window.h)
  if (window_handle_ != nullptr) {
    DestroyWindow(window_handle_);
    window_handle_ = nullptr;
  }
  if (live_window_count == 0) WindowClassRegistration::Get().Unregister();
}

void Win32Window::SetContentWindow(HWND content) {
  child_content_ = content;
  SetParent(content, window_handle_);
  FillClientArea(window_handle_, content);
  SetFocus(content);
}

RECT Win32Window::GetClientBounds() const {
  RECT frame;
  GetClientRect(window_handle_, &frame);
  return frame;
}

void Win32Window::UpdateTheme(HWND window) {
  DWORD light_theme = 0;
  DWORD size = sizeof(light_theme);
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER,
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, /*pdwType=*/nullptr,
      &light_theme, &size);
  if (status != ERROR_SUCCESS) return;
  ApplyDarkTitleBar(window, light_theme == 0 ? TRUE : FALSE);
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message,
                                         WPARAM wparam,
                                         LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableFrameDpiScaling(window);
    self->window_handle_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (Win32Window* self = ObjectOfWindow(window)) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // The last moment the window can be asked which icons it shows.
      icons_.ReleaseFrom(window);
      window_handle_ = nullptr;
      Destroy();
      if (quit_on_destroy_) PostQuitMessage(0);
      return 0;

    case WM_DPICHANGED: {
      // The system always suggests a rectangle; the message without one
      // (sent by another program) is left to default processing.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (suggested == nullptr) break;
      SetWindowPos(window, /*hWndInsertAfter=*/nullptr, suggested->left,
                   suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE:
      if (child_content_ != nullptr) FillClientArea(window, child_content_);
      return 0;

    case WM_ACTIVATE:
      if (child_content_ != nullptr) SetFocus(child_content_);
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      UpdateTheme(window);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}
