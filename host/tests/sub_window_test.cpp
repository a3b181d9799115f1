#include "sub_window.h"

#include <gtest/gtest.h>

#include <desktop_multi_window/desktop_multi_window_plugin.h>

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "channel_client.h"
#include "channel_tables.h"
#include "debug_log_capture.h"
#include "dwm_recorder.h"
#include "flutter_window.h"
#include "icon_probe.h"
#include "move_loop_ender.h"
#include "standin/control.h"
#include "stderr_capture.h"
#include "sub_window_client.h"
#include "user_registry.h"
#include "win32_constants.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

// What a sub-window's method may change, read from the system.
struct WindowState {
  bool exists;
  bool visible;
  bool iconic;
  bool zoomed;
  DWORD style;
  DWORD ex_style;
  RECT rect;

  bool operator==(const WindowState& other) const {
    return exists == other.exists && visible == other.visible &&
           iconic == other.iconic && zoomed == other.zoomed &&
           style == other.style && ex_style == other.ex_style &&
           EqualRect(&rect, &other.rect);
  }
};

WindowState StateOf(HWND window) {
  WindowState state{};
  state.exists = IsWindow(window);
  state.visible = IsWindowVisible(window);
  state.iconic = IsIconic(window);
  state.zoomed = IsZoomed(window);
  state.style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  state.ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  GetWindowRect(window, &state.rect);
  return state;
}

RECT MonitorRectOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcMonitor;
}

// The styles this system gives a top-level window whose style is replaced
// by exactly WS_POPUP | WS_VISIBLE: it keeps bits of its own (every
// top-level window clips its siblings, the window-edge extended style
// follows the frame). Read from a plain window that had `style` and
// `ex_style` and got the same replacement.
std::pair<DWORD, DWORD> StylesAfterBorderlessReplacement(DWORD style,
                                                         DWORD ex_style) {
  HWND reference = CreateWindowExW(
      ex_style, L"STATIC", L"", style & ~WS_VISIBLE, 0, 0, 100, 100,
      /*hWndParent=*/nullptr, /*hMenu=*/nullptr, /*hInstance=*/nullptr,
      /*lpParam=*/nullptr);
  SetWindowLongPtrW(reference, GWL_STYLE,
                    static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  SetWindowPos(reference, /*hWndInsertAfter=*/nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                   SWP_FRAMECHANGED);
  const std::pair<DWORD, DWORD> styles = {
      static_cast<DWORD>(GetWindowLongPtrW(reference, GWL_STYLE)),
      static_cast<DWORD>(GetWindowLongPtrW(reference, GWL_EXSTYLE))};
  DestroyWindow(reference);
  return styles;
}

// The argument forms the application might send; the methods read none.
std::vector<std::pair<const char*, std::unique_ptr<EncodableValue>>>
ArgumentForms() {
  std::vector<std::pair<const char*, std::unique_ptr<EncodableValue>>> forms;
  forms.emplace_back("none", nullptr);
  forms.emplace_back("true", std::make_unique<EncodableValue>(true));
  forms.emplace_back("string", std::make_unique<EncodableValue>("dark"));
  forms.emplace_back(
      "map", std::make_unique<EncodableValue>(EncodableMap{
                 {EncodableValue("windowId"), EncodableValue(int64_t{2})}}));
  return forms;
}

const std::vector<uint8_t> kNotImplemented;

// The main window with its engine and two sub-windows opened by the
// application through the multi-window plugin, shown, with the host's
// callback in place as the entry point sets it.
class SubWindows : public testing::Test {
 protected:
  void SetUp() override {
    DesktopMultiWindowSetWindowCreatedCallback(&OnSubWindowCreated);
    ASSERT_TRUE(main_.Create(L"Zandrel Notes", {10, 10}, {1280, 720}));
    main_engine_ =
        StandinEngineOfView(GetWindow(main_.GetWindowHandle(), GW_CHILD));
    ASSERT_NE(main_engine_, nullptr);

    DebugLogCapture log;
    std::optional<OpenedSubWindow> first = Open();
    std::optional<OpenedSubWindow> second = Open();
    ASSERT_TRUE(first && second);
    first_ = *first;
    second_ = *second;
    creation_log_ = log.Lines();
  }

  // The sub-windows stay open: CTest runs every case in a process of its
  // own, and destroying a shown window costs seconds under Wine without a
  // window manager.
  void TearDown() override {
    DesktopMultiWindowSetWindowCreatedCallback(nullptr);
  }

  // Opens and shows one more sub-window, as the application does.
  std::optional<OpenedSubWindow> Open() {
    return OpenSubWindow(main_engine_);
  }

  // Sends `method` on the window channel of `sub_window`'s engine.
  std::optional<std::vector<uint8_t>> Call(
      const OpenedSubWindow& sub_window, const std::string& method,
      std::unique_ptr<EncodableValue> arguments = nullptr) {
    return SendOnChannel(sub_window.engine, kWindowChannelName,
                         EncodeMethodCall(method, std::move(arguments)));
  }

  FlutterWindow main_{flutter::DartProject(L"data")};
  FlutterDesktopEngineRef main_engine_ = nullptr;
  OpenedSubWindow first_;
  OpenedSubWindow second_;
  std::vector<std::string> creation_log_;
};

std::vector<uint8_t> True() { return EncodeSuccess(EncodableValue(true)); }

TEST_F(SubWindows, EachGetsTheAppIconsAndAChannelOfItsOwnButNoPlugins) {
  const std::vector<std::string> one_creation = {
      "[C++] OnSubWindowCreated callback invoked",
      "[C++] SubWindow MethodChannel registered on zandrel/window_native"};
  std::vector<std::string> both = one_creation;
  both.insert(both.end(), one_creation.begin(), one_creation.end());
  EXPECT_EQ(creation_log_, both);

  for (const OpenedSubWindow& sub_window : {first_, second_}) {
    SCOPED_TRACE(testing::Message() << "sub-window " << sub_window.id);
    ASSERT_NE(sub_window.window, main_.GetWindowHandle());
    // The icons at the sizes the system asks for.
    const auto big = reinterpret_cast<HICON>(
        SendMessageW(sub_window.window, WM_GETICON, ICON_BIG, 0));
    const auto small = reinterpret_cast<HICON>(
        SendMessageW(sub_window.window, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(IconSize(big).cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(IconSize(big).cy, GetSystemMetrics(SM_CYICON));
    EXPECT_EQ(IconSize(small).cx, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(IconSize(small).cy, GetSystemMetrics(SM_CYSMICON));

    EXPECT_TRUE(StandinHasHandler(sub_window.engine, kWindowChannelName));
    EXPECT_EQ(StandinRegistrationCount(sub_window.engine), 0u);
  }
  // The main window's engine keeps its own plugins.
  EXPECT_EQ(StandinRegistrationCount(main_engine_), 13u);
}

TEST_F(SubWindows, ListedMethodsAnswerTrueWithTheirLogLinesWhateverTheArguments) {
  for (const ChannelTable::Method& method : kSubWindowTable.methods) {
    // A window of its own for every method, so that no effect (a close,
    // a minimised window that cannot be dragged) changes another's run.
    std::optional<OpenedSubWindow> sub_window = Open();
    ASSERT_TRUE(sub_window);
    MoveLoopEnder drag_ender(sub_window->window);
    for (auto& [form, arguments] : ArgumentForms()) {
      SCOPED_TRACE(testing::Message() << method.name << " with " << form);
      DebugLogCapture log;
      EXPECT_EQ(Call(*sub_window, method.name, std::move(arguments)), True());
      std::vector<std::string> expected_log = {
          std::string("[C++] SubWindow MethodChannel called: ") + method.name};
      if (method.effect_line != nullptr) {
        expected_log.push_back(method.effect_line);
      }
      EXPECT_EQ(log.Lines(), expected_log);
    }
    // Arguments that are no well-formed value reach the host too, which
    // reads none of them.
    for (const GarbledArguments& garbled : kGarbledArguments) {
      SCOPED_TRACE(testing::Message() << method.name << " with "
                                      << garbled.name);
      const std::vector<uint8_t> message =
          EncodeMethodCallWithArgumentBytes(method.name, garbled.bytes);
      DebugLogCapture log;
      StderrCapture error_output;
      EXPECT_EQ(SendOnChannel(sub_window->engine, kWindowChannelName, message),
                True());
      EXPECT_EQ(WithoutCarriageReturns(error_output.Finish()),
                garbled.error_output);
      std::vector<std::string> expected_log = {
          std::string("[C++] SubWindow MethodChannel called: ") + method.name};
      if (method.effect_line != nullptr) {
        expected_log.push_back(method.effect_line);
      }
      EXPECT_EQ(log.Lines(), expected_log);
    }
    DispatchPendingMessages();
  }
}

TEST_F(SubWindows, WindowStateMethodsActOnlyOnTheirOwnWindow) {
  struct Step {
    const char* method;
    bool iconic;
    bool zoomed;
  };
  const Step steps[] = {
      {"minimize", true, false},   {"unmaximize", false, false},
      {"maximize", false, true},   {"minimize", true, false},
      {"maximize", false, true},   {"unmaximize", false, false},
  };
  for (const OpenedSubWindow* acting : {&first_, &second_}) {
    const OpenedSubWindow* other = acting == &first_ ? &second_ : &first_;
    const WindowState main_before = StateOf(main_.GetWindowHandle());
    const WindowState other_before = StateOf(other->window);
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message()
                   << step.method << " on sub-window " << acting->id);
      EXPECT_EQ(Call(*acting, step.method), True());
      DispatchPendingMessages();
      EXPECT_TRUE(IsWindowVisible(acting->window));
      EXPECT_EQ(static_cast<bool>(IsIconic(acting->window)), step.iconic);
      EXPECT_EQ(static_cast<bool>(IsZoomed(acting->window)), step.zoomed);
      EXPECT_EQ(StateOf(other->window), other_before);
      EXPECT_EQ(StateOf(main_.GetWindowHandle()), main_before);
    }
  }
}

TEST_F(SubWindows, CloseAnswersBeforeTheWindowGoesThenItGoes) {
  const WindowState second_before = StateOf(second_.window);

  EXPECT_EQ(Call(first_, "close"), True());
  // Only asked: the window and its engine are still there.
  EXPECT_TRUE(IsWindow(first_.window));
  EXPECT_EQ(StandinSubWindowEngine(first_.id), first_.engine);

  DispatchPendingMessages();
  EXPECT_FALSE(IsWindow(first_.window));
  EXPECT_EQ(StandinSubWindowEngine(first_.id), nullptr);
  // Its channel went with its engine; the other sub-window and the main
  // window are untouched.
  EXPECT_FALSE(Call(first_, "minimize").has_value());
  EXPECT_EQ(StateOf(second_.window), second_before);
  EXPECT_TRUE(IsWindow(main_.GetWindowHandle()));
  EXPECT_EQ(Call(second_, "setAsFrameless"), True());
}

TEST_F(SubWindows, ClosingOneDestroysItsIconsAndNoOtherWindows) {
  HICON big = IconOf(first_.window, ICON_BIG);
  HICON small = IconOf(first_.window, ICON_SMALL);
  ASSERT_TRUE(IconIsAlive(big));
  ASSERT_TRUE(IconIsAlive(small));

  EXPECT_EQ(Call(first_, "close"), True());
  DispatchPendingMessages();
  ASSERT_FALSE(IsWindow(first_.window));

  EXPECT_FALSE(IconIsAlive(big));
  EXPECT_FALSE(IconIsAlive(small));
  for (HWND window : {main_.GetWindowHandle(), second_.window}) {
    EXPECT_TRUE(IconIsAlive(IconOf(window, ICON_BIG)));
    EXPECT_TRUE(IconIsAlive(IconOf(window, ICON_SMALL)));
  }
}

TEST_F(SubWindows, DestroyingOneWindowsIconLeavesEveryOtherWindowsIconsAlive) {
  // What window code commonly does: give the window another icon and
  // destroy the one it gets back.
  struct Case {
    const char* window_name;
    HWND window;
    WPARAM which;
  };
  const Case cases[] = {
      {"sub-window 1", first_.window, ICON_BIG},
      {"sub-window 1", first_.window, ICON_SMALL},
      {"the main window", main_.GetWindowHandle(), ICON_BIG},
      {"the main window", main_.GetWindowHandle(), ICON_SMALL},
  };
  // The system's own icon, which its holder never destroys.
  HICON replacement = LoadIconW(/*hInstance=*/nullptr, IDI_APPLICATION);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.window_name << (c.which == ICON_BIG ? " big" : " small")
                 << " icon replaced and destroyed");
    const auto old_icon = reinterpret_cast<HICON>(
        SendMessageW(c.window, WM_SETICON, c.which,
                     reinterpret_cast<LPARAM>(replacement)));
    ASSERT_TRUE(IconIsAlive(old_icon));
    ASSERT_TRUE(DestroyIcon(old_icon));

    // Every window's icons are alive: those opened before, and one opened
    // after.
    std::optional<OpenedSubWindow> later = Open();
    ASSERT_TRUE(later);
    for (HWND window :
         {main_.GetWindowHandle(), first_.window, second_.window,
          later->window}) {
      for (WPARAM which : {ICON_BIG, ICON_SMALL}) {
        EXPECT_TRUE(IconIsAlive(IconOf(window, which)))
            << "window " << window << " icon " << which;
      }
    }
  }
}

TEST_F(SubWindows, SetTitleBarThemeAppliesTheUsersSettingAsOnTheMainWindow) {
  struct Case {
    DWORD apps_use_light_theme;
    const char* asked;
    BOOL expected_dark;
  };
  const Case cases[] = {
      {1, "dark", FALSE},
      {0, "light", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    ScopedUserRegistry registry;
    registry.SetAppsUseLightTheme(c.apps_use_light_theme);
    DwmRecorder dwm;
    EXPECT_EQ(SendOnChannel(main_engine_, kWindowChannelName,
                            EncodeMethodCall("setTitleBarTheme")),
              True());
    EXPECT_EQ(Call(first_, "setTitleBarTheme",
                   std::make_unique<EncodableValue>(c.asked)),
              True());
    const std::vector<DwmAttributeCall> expected = {
        {main_.GetWindowHandle(), kDarkModeAttribute, sizeof(BOOL),
         c.expected_dark},
        {first_.window, kDarkModeAttribute, sizeof(BOOL),
         c.expected_dark},
    };
    EXPECT_EQ(dwm.Calls(), expected);
  }
}

TEST_F(SubWindows, FocusWindowBringsItsOwnWindowToTheForeground) {
  // The foreground belongs to the whole display, which tests running in
  // parallel share: each check follows its request at once.
  SetForegroundWindow(main_.GetWindowHandle());
  ASSERT_EQ(GetForegroundWindow(), main_.GetWindowHandle());

  for (const OpenedSubWindow& sub_window : {first_, second_, first_}) {
    SCOPED_TRACE(testing::Message() << "sub-window " << sub_window.id);
    EXPECT_EQ(Call(sub_window, "focusWindow"), True());
    EXPECT_EQ(GetForegroundWindow(), sub_window.window);
  }
}

TEST_F(SubWindows, SetAsFramelessKeepsTheNativeTitleBar) {
  const WindowState before = StateOf(first_.window);
  ASSERT_TRUE(before.style & WS_CAPTION);
  EXPECT_EQ(Call(first_, "setAsFrameless"), True());
  DispatchPendingMessages();
  EXPECT_EQ(StateOf(first_.window), before);
}

TEST_F(SubWindows, EnterBorderlessFullscreenFillsTheMonitorAndStaysSo) {
  // An extended style of the application's own, which the call must keep.
  SetWindowLongPtrW(first_.window, GWL_EXSTYLE,
                    GetWindowLongPtrW(first_.window, GWL_EXSTYLE) |
                        WS_EX_ACCEPTFILES);
  const WindowState first_before = StateOf(first_.window);
  const WindowState second_before = StateOf(second_.window);
  const auto [expected_style, expected_ex_style] =
      StylesAfterBorderlessReplacement(first_before.style,
                                       first_before.ex_style);
  ASSERT_EQ(expected_style & ~WS_CLIPSIBLINGS,
            static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(expected_ex_style & WS_EX_ACCEPTFILES);
  const RECT monitor = MonitorRectOf(first_.window);
  ASSERT_FALSE(EqualRect(&first_before.rect, &monitor));

  WindowState after_first_call{};
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(testing::Message() << "call " << call);
    EXPECT_EQ(Call(first_, "enterBorderlessFullscreen"), True());
    DispatchPendingMessages();
    const WindowState state = StateOf(first_.window);
    EXPECT_EQ(state.style, expected_style);
    EXPECT_EQ(state.ex_style, expected_ex_style);
    EXPECT_TRUE(state.visible);
    EXPECT_TRUE(EqualRect(&state.rect, &monitor))
        << state.rect.left << "," << state.rect.top << " " << state.rect.right
        << "," << state.rect.bottom;
    if (call == 1) after_first_call = state;
    EXPECT_EQ(state, after_first_call);
    EXPECT_EQ(StateOf(second_.window), second_before);
  }
}

TEST_F(SubWindows, StartDraggingReturnsWhenTheSystemsMoveLoopEnds) {
  const WindowState before = StateOf(first_.window);
  MoveLoopEnder drag_ender(first_.window);
  EXPECT_EQ(Call(first_, "startDragging"), True());
  // The answer came after a message loop ran: the system's move loop,
  // which the released button ended.
  EXPECT_TRUE(drag_ender.Fired());
  // The pointer never moved, so neither did the window.
  EXPECT_EQ(StateOf(first_.window), before);
}

TEST_F(SubWindows, TwentyOpenAtOnceEachAnswerOnItsOwnChannel) {
  constexpr size_t kOpen = 20;
  std::vector<OpenedSubWindow> open = {first_, second_};
  while (open.size() < kOpen) {
    std::optional<OpenedSubWindow> more = Open();
    ASSERT_TRUE(more);
    open.push_back(*more);
  }
  ScopedUserRegistry registry;
  registry.SetAppsUseLightTheme(0);

  for (const OpenedSubWindow& acting : open) {
    SCOPED_TRACE(testing::Message() << "sub-window " << acting.id);
    std::vector<WindowState> before;
    before.reserve(open.size());
    for (const OpenedSubWindow& each : open) before.push_back(StateOf(each.window));

    // The theme request reaches this window alone ...
    DwmRecorder dwm;
    EXPECT_EQ(Call(acting, "setTitleBarTheme"), True());
    const std::vector<DwmAttributeCall> expected = {
        {acting.window, kDarkModeAttribute, sizeof(BOOL), TRUE}};
    EXPECT_EQ(dwm.Calls(), expected);

    // ... and so does a change of its state, while all others stay as
    // they were.
    EXPECT_EQ(Call(acting, "minimize"), True());
    DispatchPendingMessages();
    EXPECT_TRUE(IsIconic(acting.window));
    for (size_t i = 0; i < open.size(); ++i) {
      if (open[i].window == acting.window) continue;
      EXPECT_EQ(StateOf(open[i].window), before[i])
          << "sub-window " << open[i].id;
    }
    EXPECT_EQ(Call(acting, "unmaximize"), True());
    DispatchPendingMessages();
    EXPECT_FALSE(IsIconic(acting.window));
  }
  // Every one still has its own engine and channel, and the main window
  // its plugins.
  for (const OpenedSubWindow& each : open) {
    EXPECT_EQ(StandinSubWindowEngine(each.id), each.engine);
    EXPECT_TRUE(StandinHasHandler(each.engine, kWindowChannelName));
  }
  EXPECT_EQ(StandinRegistrationCount(main_engine_), 13u);
}

TEST_F(SubWindows, OtherNamesAreNotImplementedAndChangeNothing) {
  const std::string names[] = {
      "Minimize", "MINIMIZE", "maximise", "Close", "close ",
      "startdragging", "SetTitleBarTheme", "focuswindow", "setasframeless",
      "enterBorderlessFullScreen", "unMaximize", "show", "",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE("method '" + name + "'");
    const WindowState before = StateOf(first_.window);
    DebugLogCapture log;
    DwmRecorder dwm;
    EXPECT_EQ(Call(first_, name), kNotImplemented);
    DispatchPendingMessages();
    const std::vector<std::string> expected_log = {
        "[C++] SubWindow MethodChannel called: " + name,
        "[C++] SubWindow unknown method: " + name};
    EXPECT_EQ(log.Lines(), expected_log);
    EXPECT_TRUE(dwm.Calls().empty());
    EXPECT_EQ(StateOf(first_.window), before);
  }
  // A name cut short reads as NUL bytes, logged as nothing.
  for (const CutName& cut : kCutNames) {
    SCOPED_TRACE(cut.name);
    const WindowState before = StateOf(first_.window);
    DebugLogCapture log;
    DwmRecorder dwm;
    StderrCapture error_output;
    EXPECT_EQ(SendOnChannel(first_.engine, kWindowChannelName, cut.message),
              kNotImplemented);
    DispatchPendingMessages();
    EXPECT_EQ(WithoutCarriageReturns(error_output.Finish()), cut.error_output);
    const std::vector<std::string> expected_log = {
        "[C++] SubWindow MethodChannel called: ",
        "[C++] SubWindow unknown method: "};
    EXPECT_EQ(log.Lines(), expected_log);
    EXPECT_TRUE(dwm.Calls().empty());
    EXPECT_EQ(StateOf(first_.window), before);
  }
}

TEST_F(SubWindows, TheMainWindowsChannelKeepsItsOwnMethods) {
  HWND main_window = main_.GetWindowHandle();
  const WindowState before = StateOf(main_window);
  for (const char* name : {"minimize", "enterBorderlessFullscreen"}) {
    SCOPED_TRACE(name);
    DebugLogCapture log;
    EXPECT_EQ(SendOnChannel(main_engine_, kWindowChannelName,
                            EncodeMethodCall(name)),
              kNotImplemented);
    DispatchPendingMessages();
    const std::vector<std::string> expected_log = {
        std::string("[C++] MethodChannel called: ") + name,
        std::string("[C++] Unknown method: ") + name};
    EXPECT_EQ(log.Lines(), expected_log);
    EXPECT_EQ(StateOf(main_window), before);
  }
}

}  // namespace
