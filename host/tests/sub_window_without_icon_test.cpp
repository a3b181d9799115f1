// Built without the application icon in its resources, so that loading
// icon 101 from the executable fails as it would in a damaged build.
#include "sub_window.h"

#include <gtest/gtest.h>

#include <desktop_multi_window/desktop_multi_window_plugin.h>

#include <optional>
#include <string>
#include <vector>

#include "app_icon.h"
#include "channel_client.h"
#include "debug_log_capture.h"
#include "flutter_window.h"
#include "standin/control.h"
#include "sub_window_client.h"

namespace {

TEST(SubWindowWithoutIcon, SetsNoIconAndStillOpensItsChannel) {
  const WindowIcons icons = WindowIcons::Load();
  ASSERT_EQ(icons.big_icon(), nullptr);
  ASSERT_EQ(icons.small_icon(), nullptr);
  DesktopMultiWindowSetWindowCreatedCallback(&OnSubWindowCreated);
  FlutterWindow main_window{flutter::DartProject(L"data")};
  ASSERT_TRUE(main_window.Create(L"Zandrel Notes", {10, 10}, {1280, 720}));

  DebugLogCapture log;
  std::optional<OpenedSubWindow> sub_window = OpenSubWindow(StandinEngineAt(0));
  ASSERT_TRUE(sub_window);

  // No WM_SETICON reached the window: it keeps the icons it had (none).
  EXPECT_EQ(StandinTopLevelMessageCount(
                StandinControllerOfEngine(sub_window->engine), WM_SETICON),
            0);
  EXPECT_EQ(SendMessageW(sub_window->window, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(SendMessageW(sub_window->window, WM_GETICON, ICON_SMALL, 0), 0);

  const std::vector<std::string> expected_log = {
      "[C++] OnSubWindowCreated callback invoked",
      "[C++] SubWindow MethodChannel registered on zandrel/window_native"};
  EXPECT_EQ(log.Lines(), expected_log);
  EXPECT_EQ(SendOnChannel(sub_window->engine, kWindowChannelName,
                          EncodeMethodCall("setAsFrameless")),
            EncodeSuccess(flutter::EncodableValue(true)));
  DesktopMultiWindowSetWindowCreatedCallback(nullptr);
}

}  // namespace
