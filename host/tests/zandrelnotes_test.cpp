// zandrelnotes.exe from the bundle as the user starts it: real processes
// under one Windows logon, their windows found and inspected from here.
// The stand-in application in the bundle reports what it received and makes
// the calls a test asks for (host_process.h).
#include <gtest/gtest.h>
#include <standin/control.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

constexpr wchar_t kMainWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
constexpr wchar_t kMainWindowTitle[] = L"Zandrel Notes";

// No start-up calls: the main window stays hidden until a test makes the
// application show it.
const std::wstring kNoStartupCalls = L"";

// Ends `process` by closing its main window; its exit code.
std::optional<DWORD> CloseAndWait(HostProcess& process) {
  process.CloseMainWindow();
  return process.WaitForExit();
}

// Where a window at the system's DPI puts the host's logical placement,
// (10, 10) with 1280 x 720, as its outer rectangle: each logical figure
// times DPI / 96, the fraction dropped.
RECT ExpectedPlacement() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  switch (dpi) {
    case 96: return {10, 10, 1290, 730};
    case 120: return {12, 12, 1612, 912};
    case 144: return {15, 15, 1935, 1095};
    case 168: return {17, 17, 2257, 1277};
  }
  ADD_FAILURE() << "no placement written down for " << dpi << " DPI";
  return {};
}

// A top-level window of the test's own, put in front of everything.
class FrontWindow {
 public:
  FrontWindow() {
    window_ = CreateWindowExW(0, L"STATIC", L"in front", WS_OVERLAPPEDWINDOW,
                              200, 200, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
  }
  ~FrontWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

TEST(FirstStart, MainWindowIsHiddenUntilTheApplicationShowsItThenPlaced) {
  HostProcess host({.startup_calls = kNoStartupCalls});
  ASSERT_TRUE(host.WaitForReportLine("ready")) << host.Report();

  HWND main_window = FindWindowW(kMainWindowClass, kMainWindowTitle);
  ASSERT_NE(main_window, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(main_window, &owner);
  EXPECT_EQ(owner, host.id());
  EXPECT_FALSE(IsWindowVisible(main_window));

  EXPECT_EQ(host.Call("window_manager show"), kStandinSuccess);
  EXPECT_TRUE(IsWindowVisible(main_window));
  RECT placed;
  GetWindowRect(main_window, &placed);
  const RECT expected = ExpectedPlacement();
  EXPECT_EQ(placed.left, expected.left);
  EXPECT_EQ(placed.top, expected.top);
  EXPECT_EQ(placed.right, expected.right);
  EXPECT_EQ(placed.bottom, expected.bottom);

  EXPECT_EQ(CloseAndWait(host), 0u);
}

TEST(FirstStart, ShippedApplicationShowsTheMainWindowAndItsView) {
  HostProcess host({});
  ASSERT_TRUE(host.WaitForReportLine("ready")) << host.Report();
  HWND main_window = host.WaitForMainWindow();
  ASSERT_NE(main_window, nullptr);
  EXPECT_TRUE(IsWindowVisible(main_window));
  HWND view = GetWindow(main_window, GW_CHILD);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(IsWindowVisible(view));
  // It also serves its agent API, on the free port the test gives it.
  const std::regex expected_report(
      "started\n"
      "call window_manager show -> success\n"
      "agent-api [1-9][0-9]* process " + std::to_string(host.id()) + "\n"
      "ready\n");
  EXPECT_TRUE(std::regex_match(host.Report(), expected_report))
      << host.Report();
  // Closing the main window ends the process with 0.
  host.CloseMainWindow();
  EXPECT_EQ(host.WaitForExit(), 0u);
  EXPECT_FALSE(IsWindow(main_window));
}

TEST(FirstStart, ArgumentsReachTheApplicationInOrderAsUtf8) {
  struct Case {
    const char* name;
    std::wstring arguments;
    std::string started;
  };
  const Case cases[] = {
      {"none", L"", "started"},
      {"quoted with a blank, non-ASCII",
       L"first \"with blank\" \u00e9t\u00e9 \U0001F600 last",
       "started [first] [with blank] [\xc3\xa9t\xc3\xa9] [\xf0\x9f\x98\x80] "
       "[last]"},
      {"a lone surrogate is an empty argument in its place",
       std::wstring(L"a x") + wchar_t(0xd800) + L"y b",
       "started [a] [] [b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostProcess host({.arguments = c.arguments,
                      .startup_calls = kNoStartupCalls});
    ASSERT_TRUE(host.WaitForReportLine("ready")) << host.Report();
    EXPECT_EQ(host.Report(), c.started + "\nready\n");
    EXPECT_EQ(CloseAndWait(host), 0u);
  }
}

TEST(FirstStart, DpiChangeWithoutARectangleFromAnotherProgramChangesNothing) {
  HostStart start;
  start.startup_calls = kNoStartupCalls;
  HostProcess host(start);
  ASSERT_TRUE(host.WaitForReportLine("ready")) << host.Report();
  HWND main_window = host.WaitForMainWindow();
  RECT before;
  GetWindowRect(main_window, &before);

  // From this process, as any program on the desktop can send it.
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(main_window, WM_DPICHANGED,
                                MAKEWPARAM(144, 144), /*lParam=*/0,
                                SMTO_ABORTIFHUNG, kWaitLimitMs, &result),
            0);

  EXPECT_FALSE(host.WaitForExit(/*wait_ms=*/0).has_value());
  RECT after;
  GetWindowRect(main_window, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_EQ(CloseAndWait(host), 0u);
}

// A copy of the bundle in a folder of the build tree (the prefix's
// temporary folder) without data\flutter_assets, removed again with the
// object.
class BundleWithoutAssets {
 public:
  BundleWithoutAssets() {
    namespace fs = std::filesystem;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = fs::path(temp) / (L"zandrelnotes_no_assets_" +
                                std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "data");
    const fs::path bundle = BundleFolder();
    for (const fs::directory_entry& entry : fs::directory_iterator(bundle)) {
      if (entry.is_regular_file()) {
        fs::copy_file(entry.path(), folder_ / entry.path().filename());
      }
    }
    for (const char* file : {"icudtl.dat", "app.so"}) {
      fs::copy_file(bundle / "data" / file, folder_ / "data" / file);
    }
  }
  ~BundleWithoutAssets() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::wstring path() const { return folder_.wstring(); }

 private:
  std::filesystem::path folder_;
};

TEST(FirstStart, BundleWithoutAssetsExitsOneWithoutShowingAnything) {
  const BundleWithoutAssets bundle;
  const std::wstring error_file = bundle.path() + L"\\stderr.txt";
  HostProcess host({.bundle = bundle.path(), .error_file = error_file});
  EXPECT_EQ(host.WaitForExit(), 1u);
  // No engine started, so the application never ran to show anything.
  EXPECT_EQ(host.Report(), "");
  std::ifstream file(error_file.c_str(), std::ios::binary);
  const std::string error_output((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
  file.close();
  EXPECT_NE(error_output.find("Failed to create view controller."),
            std::string::npos)
      << error_output;
  EXPECT_TRUE(TopLevelWindowsOfClass(kMainWindowClass).empty());
}

// What the running window is like when the second start comes.
enum class RunningState { kNotMinimised, kMinimised, kRetitled, kStillHidden };

TEST(SecondStart, BringsTheRunningWindowForwardAndExitsZero) {
  struct Case {
    const char* name;
    RunningState state;
    bool brought_forward;
  };
  const Case cases[] = {
      {"not minimised", RunningState::kNotMinimised, true},
      {"minimised: restored", RunningState::kMinimised, true},
      {"retitled: not found", RunningState::kRetitled, false},
      // The application has not shown its window yet: found all the same,
      // and left hidden (showing it is the application's call).
      {"still hidden", RunningState::kStillHidden, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool hidden = c.state == RunningState::kStillHidden;
    HostProcess first(hidden ? HostStart{.startup_calls = kNoStartupCalls} : HostStart{});
    ASSERT_TRUE(first.WaitForReportLine("ready")) << first.Report();
    HWND main_window = first.WaitForMainWindow();
    ASSERT_EQ(IsWindowVisible(main_window) != FALSE, !hidden);
    FrontWindow front;
    if (c.state == RunningState::kMinimised) {
      ASSERT_EQ(first.Call("window_manager minimize"), kStandinSuccess);
      ASSERT_TRUE(IsIconic(main_window));
    }
    if (c.state == RunningState::kRetitled) {
      SetWindowTextW(main_window, L"Zandrel Notes - another title");
    }
    ASSERT_EQ(GetForegroundWindow(), front.get());

    HostProcess second({});
    EXPECT_EQ(second.WaitForExit(), 0u);
    std::printf("[ figure ] second start (%s) ended after %.0f ms\n", c.name,
                second.LifetimeMs());
    // It never started an engine, so it made no window of its own.
    EXPECT_EQ(second.Report(), "");
    ASSERT_EQ(TopLevelWindowsOfClass(kMainWindowClass).size(), 1u);

    if (c.brought_forward) {
      EXPECT_EQ(GetForegroundWindow(), main_window);
      EXPECT_FALSE(IsIconic(main_window));
    } else if (hidden) {
      EXPECT_FALSE(IsWindowVisible(main_window));
      EXPECT_FALSE(first.WaitForExit(0)) << "the running instance ended";
    } else {
      EXPECT_EQ(GetForegroundWindow(), front.get());
    }
    EXPECT_EQ(CloseAndWait(first), 0u);
  }
}

// The application asks for its window to come forward while another
// process's window is in front.
TEST(FirstStart, FocusWindowCallBringsTheMainWindowForwardWithoutRestoring) {
  struct Case {
    const char* name;
    bool minimised;
  };
  const Case cases[] = {{"shown", false}, {"minimised", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostProcess host({});
    ASSERT_TRUE(host.WaitForReportLine("ready")) << host.Report();
    HWND main_window = host.WaitForMainWindow();
    if (c.minimised) {
      ASSERT_EQ(host.Call("window_manager minimize"), kStandinSuccess);
    }
    FrontWindow front;
    ASSERT_EQ(GetForegroundWindow(), front.get());

    EXPECT_EQ(host.Call("zandrel/window_native focusWindow"),
              kStandinSuccess);
    EXPECT_EQ(GetForegroundWindow(), main_window);
    EXPECT_EQ(IsIconic(main_window) != FALSE, c.minimised);
    EXPECT_EQ(CloseAndWait(host), 0u);
  }
}

TEST(SecondStart, SimultaneousStartsLeaveExactlyOneInstance) {
  constexpr int kStarts = 10;
  std::vector<std::unique_ptr<HostProcess>> hosts;
  hosts.reserve(kStarts);
  for (int i = 0; i < kStarts; ++i) {
    hosts.push_back(std::make_unique<HostProcess>(HostStart{}));
  }
  // All but one end, each with 0; the one left runs the application.
  std::vector<HostProcess*> running;
  ASSERT_TRUE(WaitUntil([&] {
    running.clear();
    for (auto& host : hosts) {
      if (!host->WaitForExit(0)) running.push_back(host.get());
    }
    return running.size() == 1;
  }));
  for (auto& host : hosts) {
    if (host.get() != running[0]) {
      EXPECT_EQ(host->WaitForExit(0), 0u);
    }
  }
  ASSERT_TRUE(running[0]->WaitForReportLine("ready"));
  const std::vector<OwnedWindow> windows =
      TopLevelWindowsOfClass(kMainWindowClass);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].process, running[0]->id());
  EXPECT_EQ(CloseAndWait(*running[0]), 0u);
}

TEST(SecondStart, AfterTheFirstEndedANewStartIsAFirstInstanceAgain) {
  {
    HostProcess first({});
    ASSERT_TRUE(first.WaitForReportLine("ready"));
    EXPECT_EQ(CloseAndWait(first), 0u);
  }
  HostProcess next({});
  ASSERT_TRUE(next.WaitForReportLine("ready")) << next.Report();
  EXPECT_NE(next.WaitForMainWindow(), nullptr);
  EXPECT_EQ(CloseAndWait(next), 0u);
}

}  // namespace
