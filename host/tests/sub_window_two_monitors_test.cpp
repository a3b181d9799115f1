// Run on a display with two monitors (support/run_on_two_monitors.sh):
// borderless full screen takes the monitor the sub-window is on, not the
// primary one.
#include "sub_window.h"

#include <gtest/gtest.h>

#include <desktop_multi_window/desktop_multi_window_plugin.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "channel_client.h"
#include "flutter_window.h"
#include "standin/control.h"
#include "sub_window_client.h"

namespace {

struct Monitor {
  HMONITOR handle;
  MONITORINFO info;
};

BOOL CALLBACK AddMonitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  Monitor monitor{handle, {}};
  // GetMonitorInfoW needs the size set beforehand; without it the call fails and the rectangle
  // stays all zero.
  monitor.info.cbSize = sizeof(monitor.info);
  GetMonitorInfoW(handle, &monitor.info);
  // The LPARAM carries the caller's vector, which must outlive the enumeration.
  reinterpret_cast<std::vector<Monitor>*>(list)->push_back(monitor);
  // TRUE asks for the next monitor; FALSE would end the enumeration early.
  return TRUE;
}

std::string Describe(const RECT& rect) {
  std::ostringstream text;
  text << "(" << rect.left << "," << rect.top << ")-(" << rect.right << ","
       << rect.bottom << ")";
  return text.str();
}

TEST(SubWindowOnSecondMonitor, BorderlessFullscreenFillsThatMonitor) {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(/*hdc=*/nullptr, /*lprcClip=*/nullptr, &AddMonitor,
                      reinterpret_cast<LPARAM>(&monitors));
  std::ostringstream measured;
  measured << monitors.size() << " monitor(s):";
  for (const Monitor& monitor : monitors) {
    measured << " " << Describe(monitor.info.rcMonitor)
             << ((monitor.info.dwFlags & MONITORINFOF_PRIMARY) ? " primary"
                                                               : "");
  }
  std::cout << "The system reports " << measured.str() << std::endl;
  if (monitors.size() < 2) {
    GTEST_SKIP() << "needs two monitors; the system reports "
                 << measured.str();
  }
  const Monitor* second = nullptr;
  for (const Monitor& monitor : monitors) {
    // With three or more monitors the last one that isn't primary wins. The pointer stays valid
    // because the vector no longer grows.
    if (!(monitor.info.dwFlags & MONITORINFOF_PRIMARY)) second = &monitor;
  }
  ASSERT_NE(second, nullptr);
  // A place in the far corner of the second monitor, off the primary one.
  const RECT& area = second->info.rcMonitor;
  // A 300 by 220 rectangle, 20 pixels in from the right and bottom edges. For a monitor spanning
  // (1920,0)-(3840,1080) it is (3520,840)-(3820,1060).
  const RECT place = {area.right - 320, area.bottom - 240, area.right - 20,
                      area.bottom - 20};
  // Mirrored or overlapping monitors can share this place, and the system may then name the other
  // one; the test could not tell the two apart, so it is skipped.
  if (MonitorFromRect(&place, MONITOR_DEFAULTTONULL) != second->handle) {
    GTEST_SKIP() << "no part of the second monitor lies off the primary "
                    "one; the system reports "
                 << measured.str();
  }

  // Set before the sub-window is opened, since the callback runs on its creation and gives its
  // engine the channel used below.
  DesktopMultiWindowSetWindowCreatedCallback(&OnSubWindowCreated);
  FlutterWindow main_window{flutter::DartProject(L"data")};
  ASSERT_TRUE(main_window.Create(L"Zandrel Notes", {10, 10}, {1280, 720}));
  // Index 0 is the main window's engine, the only one created so far.
  std::optional<OpenedSubWindow> sub_window =
      OpenSubWindow(StandinEngineAt(0));
  ASSERT_TRUE(sub_window);
  SetWindowPos(sub_window->window, /*hWndInsertAfter=*/nullptr, place.left,
               place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Makes sure the move took effect; otherwise the final comparison would say nothing about which
  // monitor is chosen.
  ASSERT_EQ(MonitorFromWindow(sub_window->window, MONITOR_DEFAULTTONULL),
            second->handle);

  EXPECT_EQ(SendOnChannel(sub_window->engine, kWindowChannelName,
                          EncodeMethodCall("enterBorderlessFullscreen")),
            EncodeSuccess(flutter::EncodableValue(true)));
  // Read right after the answer with no messages dispatched in between, so the window must already
  // have its new size when the method returns.
  RECT filled;
  GetWindowRect(sub_window->window, &filled);
  // The target is the full monitor rectangle, not the work area, so space kept for a taskbar must
  // be covered too.
  EXPECT_TRUE(EqualRect(&filled, &area))
      << "filled " << Describe(filled) << ", second monitor "
      << Describe(area);
  DesktopMultiWindowSetWindowCreatedCallback(nullptr);
}

}  // namespace
