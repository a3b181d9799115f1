// The floor of the host's first start: a program that registers a window
// class and shows one window the size of the host's main window (1280 x 720
// logical pixels at 10, 10, at the screen's DPI), then runs its message
// loop until the window is closed. Started by host_start_bench.
#include <windows.h>

namespace {

constexpr wchar_t kClassName[] = L"ZANDREL_BARE_BENCH_WINDOW";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int Scale(int logical, int dpi) { return logical * dpi / 96; }

}  // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(/*hInstance=*/nullptr, IDC_ARROW);
  window_class.lpszClassName = kClassName;
  if (RegisterClassW(&window_class) == 0) return 1;

  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  HWND window = CreateWindowExW(
      /*dwExStyle=*/0, kClassName, L"bare window", WS_OVERLAPPEDWINDOW,
      Scale(10, dpi), Scale(10, dpi), Scale(1280, dpi), Scale(720, dpi),
      /*hWndParent=*/nullptr, /*hMenu=*/nullptr, instance,
      /*lpParam=*/nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);

  MSG message;
  while (GetMessageW(&message, /*hWnd=*/nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
