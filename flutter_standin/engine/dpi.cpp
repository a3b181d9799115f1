// Monitor DPI (or the value a test chose) and the output-stream resync.

#include <iostream>

#include "engine_state.h"

namespace {

// GetDpiForMonitor lives in shcore.dll from Windows 8.1 on; looked up at
// run time, with the screen's DPI as the fallback.
UINT SystemDpiForMonitor(HMONITOR monitor) {
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  HMODULE shcore = LoadLibraryA("Shcore.dll");
  if (shcore != nullptr) {
    auto get_dpi = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    HRESULT hr = get_dpi != nullptr
                     ? get_dpi(monitor, /*MDT_EFFECTIVE_DPI=*/0, &dpi_x, &dpi_y)
                     : E_FAIL;
    FreeLibrary(shcore);
    if (SUCCEEDED(hr) && dpi_x != 0) {
      return dpi_x;
    }
  }
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

extern "C" {

UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  UINT chosen = standin::State().monitor_dpi;
  return chosen != 0 ? chosen : SystemDpiForMonitor(monitor);
}

UINT FlutterDesktopGetDpiForHWND(HWND hwnd) {
  return FlutterDesktopGetDpiForMonitor(
      MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
}

void FlutterDesktopResyncOutputStreams() {
  ++standin::State().resyncs;
  // The engine's own streams follow the C runtime's reopened ones.
  std::cout.clear();
  std::cerr.clear();
  std::ios::sync_with_stdio(true);
}

}  // extern "C"
