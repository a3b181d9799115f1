/*
 * Creates real windows through Win32Window and checks what the system reports about them:
 * placement, icons, class registration, focus, quit messages and DWM calls. RecordingWindow
 * overrides the handlers, notes what arrives and then passes messages on to Win32Window, so a test
 * can check both the effect and the order. The window class, the thread's message queue and the
 * monitor DPI outlive a single test case. For that reason window objects are locals that end with
 * their test or loop pass, and quit messages are taken out of the queue when they are counted.
 */
#include "win32_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dwm_recorder.h"
#include "icon_probe.h"
#include "standin/control.h"
#include "user_registry.h"
#include "win32_constants.h"

namespace {

// Logical units, where 96 dpi is a scale of one. At 144 dpi this origin becomes 15, 15 and the
// size below becomes 1920 by 1080.
constexpr LogicalPoint kOrigin{10, 10};
constexpr LogicalSize kSize{1280, 720};
// Must equal the name Win32Window registers, because the class tests look the class up by this
// string.
constexpr wchar_t kMainWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

// A Win32Window that records what reaches its handlers and lets a test
// call HandleMessage directly.
class RecordingWindow : public Win32Window {
 public:
  // The window is kept with the message because one object can own two windows in turn, and the
  // second-Create test has to tell their messages apart.
  struct Message {
    HWND window;
    UINT message;
  };

  // Calls the handler without going through the queue or WindowProc, so a test can present
  // WM_ACTIVATE or WM_SIZE without the system activating or resizing anything.
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    return HandleMessage(GetWindowHandle(), message, wparam, lparam);
  }

  std::vector<Message> messages;
  int on_create_calls = 0;
  int on_destroy_calls = 0;
  bool on_create_result = true;
  // Starts as true, the opposite of what the placement test expects, so that test also fails if
  // OnCreate never runs.
  bool visible_in_on_create = true;
  size_t theme_calls_before_on_create = 0;
  // Not owned. When set, it must stay alive until Create returns, since OnCreate reads it; when
  // null, the theme count stays 0.
  const DwmRecorder* dwm = nullptr;
  // When set, WM_CREATE is refused, so the system fails the creation.
  bool refuse_creation = false;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) noexcept override {
    // Recorded before anything else happens, so the list keeps arrival order and includes a
    // WM_CREATE that is then refused.
    messages.push_back({window, message});
    // Returning -1 from WM_CREATE makes the system destroy the window and CreateWindowExW return
    // null. The base class does not see this message.
    if (message == WM_CREATE && refuse_creation) return -1;
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }

  bool OnCreate() override {
    ++on_create_calls;
    visible_in_on_create = IsWindowVisible(GetWindowHandle());
    if (dwm != nullptr) theme_calls_before_on_create = dwm->Calls().size();
    return on_create_result;
  }

  void OnDestroy() override { ++on_destroy_calls; }
};

// Window classes are looked up per module, so the query uses the handle of the test executable
// itself.
bool ClassIsRegistered() {
  WNDCLASSW info;
  return GetClassInfoW(GetModuleHandleW(nullptr), kMainWindowClassName, &info) !=
         0;
}

// A plain child window standing in for the engine's view.
class ContentWindow {
 public:
  // The holder must exist before its child is created with it as parent. Members are initialised
  // in declaration order, so holder_ has to stay declared above content_.
  ContentWindow()
      : holder_(CreateWindowExW(0, L"STATIC", L"holder", WS_OVERLAPPED, 0, 0,
                                50, 50, nullptr, nullptr, nullptr, nullptr)),
        content_(CreateWindowExW(0, L"STATIC", L"content",
                                 WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, holder_,
                                 nullptr, nullptr, nullptr)) {}
  // Destroying a window also destroys its children, so the content may already be gone along with
  // a host window it was moved into. Hence the check before destroying it.
  ~ContentWindow() {
    if (IsWindow(content_)) DestroyWindow(content_);
    DestroyWindow(holder_);
  }
  HWND get() const { return content_; }

 private:
  HWND holder_;
  HWND content_;
};

SIZE ClientSize(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return {client.right - client.left, client.bottom - client.top};
}

// Removes the quit messages it counts, so none is left for a later case. exit_code is written only
// when one is found and otherwise keeps the caller's value.
int CountQuitMessages(WPARAM* exit_code) {
  int count = 0;
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    ++count;
    *exit_code = message.wParam;
  }
  return count;
}

TEST(Win32WindowCreate, PlacesTheHiddenWindowScaledToTheMonitorDpi) {
  // The virtual display must hold the largest window, or the system would
  // clamp it and the placements below would not be the host's.
  ASSERT_GE(GetSystemMetrics(SM_CXVIRTUALSCREEN), 17 + 2240);
  ASSERT_GE(GetSystemMetrics(SM_CYVIRTUALSCREEN), 17 + 1260);

  struct Case {
    UINT dpi;
    RECT expected;
  };
  // Origin and size are each multiplied by dpi / 96 and the fraction is dropped. At 168 dpi the
  // origin is 10 * 1.75 = 17.5, so 17, and the width is 1280 * 1.75 = 2240. The right edge is the
  // sum, 2257, not the scaled logical edge 1290 * 1.75 = 2257.5.
  const Case cases[] = {
      {96, {10, 10, 10 + 1280, 10 + 720}},
      {120, {12, 12, 12 + 1600, 12 + 900}},
      {144, {15, 15, 15 + 1920, 15 + 1080}},
      {168, {17, 17, 17 + 2240, 17 + 1260}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dpi " << c.dpi);
    // Has to come before Create, which places the window using the DPI in force at that moment.
    StandinSetMonitorDpi(c.dpi);
    RecordingWindow window;
    ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));

    RECT placed;
    GetWindowRect(window.GetWindowHandle(), &placed);
    EXPECT_EQ(placed.left, c.expected.left);
    EXPECT_EQ(placed.top, c.expected.top);
    EXPECT_EQ(placed.right, c.expected.right);
    EXPECT_EQ(placed.bottom, c.expected.bottom);
    EXPECT_FALSE(window.visible_in_on_create);
    EXPECT_FALSE(IsWindowVisible(window.GetWindowHandle()));
    // The mask keeps the visible bit and all the frame bits. Equality with WS_OVERLAPPEDWINDOW
    // therefore means that the frame is complete and the window is hidden.
    EXPECT_EQ(GetWindowLongPtrW(window.GetWindowHandle(), GWL_STYLE) &
                  (WS_VISIBLE | WS_OVERLAPPEDWINDOW),
              WS_OVERLAPPEDWINDOW);
  }
  StandinSetMonitorDpi(0);
}

TEST(Win32WindowCreate, GivesTheWindowTitleAndApplicationIcons) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND handle = window.GetWindowHandle();

  wchar_t title[64] = {};
  GetWindowTextW(handle, title, 64);
  EXPECT_STREQ(title, L"Zandrel Notes");

  // Each icon at the size its system metrics ask for.
  struct Case {
    WPARAM which;
    int width_metric;
  };
  for (const Case& c :
       {Case{ICON_BIG, SM_CXICON}, Case{ICON_SMALL, SM_CXSMICON}}) {
    SCOPED_TRACE(testing::Message() << "icon " << c.which);
    auto icon = reinterpret_cast<HICON>(
        SendMessageW(handle, WM_GETICON, c.which, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap;
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(c.width_metric));
    // GetIconInfo makes new bitmaps that the caller must delete. The icon itself belongs to the
    // window and is left alone.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

TEST(Win32WindowCreate, TheWindowsIconsAreDestroyedWithIt) {
  enum class End { kDestroy, kSystemDestroysTheWindow, kSecondCreate, kObjectGoes };
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {
      {"Destroy", End::kDestroy},
      {"the system destroys the window", End::kSystemDestroysTheWindow},
      {"a second Create", End::kSecondCreate},
      {"the object is destroyed", End::kObjectGoes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held by pointer so that the kObjectGoes case can end the object's life before the checks at
    // the bottom of the loop.
    auto window = std::make_unique<RecordingWindow>();
    ASSERT_TRUE(window->Create(L"Zandrel Notes", kOrigin, kSize));
    HWND handle = window->GetWindowHandle();
    // The icon handles are fetched while the window exists, since a destroyed window can no longer
    // be asked for them.
    HICON big = IconOf(handle, ICON_BIG);
    HICON small = IconOf(handle, ICON_SMALL);
    // Without this, an icon that was never alive would pass the final checks as if it had been
    // destroyed.
    ASSERT_TRUE(IconIsAlive(big));
    ASSERT_TRUE(IconIsAlive(small));

    switch (c.end) {
      case End::kDestroy:
        window->Destroy();
        break;
      case End::kSystemDestroysTheWindow:
        DestroyWindow(handle);
        break;
      case End::kSecondCreate:
        // The new window must have living icons of its own while the first window's are gone,
        // which catches a cleanup that destroys the wrong pair.
        ASSERT_TRUE(window->Create(L"Zandrel Notes", kOrigin, kSize));
        EXPECT_TRUE(IconIsAlive(IconOf(window->GetWindowHandle(), ICON_BIG)));
        EXPECT_TRUE(
            IconIsAlive(IconOf(window->GetWindowHandle(), ICON_SMALL)));
        break;
      case End::kObjectGoes:
        window.reset();
        break;
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(IconIsAlive(big));
    EXPECT_FALSE(IconIsAlive(small));
  }
}

TEST(Win32WindowCreate, FailsWithoutOnCreateWhenTheSystemRefusesTheWindow) {
  ScopedUserRegistry registry;
  // A stored 0 normally leads to a DWM call, so the empty call list below shows that the theme
  // step was not reached, not merely that no setting was found.
  registry.SetAppsUseLightTheme(0);
  DwmRecorder dwm;
  RecordingWindow window;
  window.refuse_creation = true;

  EXPECT_FALSE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  EXPECT_EQ(window.on_create_calls, 0);
  EXPECT_EQ(window.GetWindowHandle(), nullptr);
  EXPECT_TRUE(dwm.Calls().empty());
}

TEST(Win32WindowCreate, ReturnsWhatOnCreateReturnsAndKeepsTheWindow) {
  RecordingWindow window;
  // A false result from Create does not imply that there is no window: here the handle stays valid
  // after the failure.
  window.on_create_result = false;
  EXPECT_FALSE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  EXPECT_TRUE(IsWindow(window.GetWindowHandle()));
}

TEST(Win32WindowCreate, SecondCreateDestroysTheFirstWindowFirst) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"first", kOrigin, kSize));
  HWND first = window.GetWindowHandle();
  // Drops what the first creation recorded, so the list holds only what the second Create causes.
  window.messages.clear();
  window.on_destroy_calls = 0;

  ASSERT_TRUE(window.Create(L"second", kOrigin, kSize));
  HWND second = window.GetWindowHandle();

  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  EXPECT_GE(window.on_destroy_calls, 1);
  // The first window's WM_DESTROY comes before anything of the second.
  const auto& messages = window.messages;
  const auto first_destroyed =
      std::find_if(messages.begin(), messages.end(), [&](const auto& m) {
        return m.window == first && m.message == WM_DESTROY;
      });
  const auto second_seen =
      std::find_if(messages.begin(), messages.end(),
                   [&](const auto& m) { return m.window == second; });
  // Both searches must have found something before the positions are compared. A missing second
  // window would give the end position, and the order check would then pass for nothing.
  ASSERT_NE(first_destroyed, messages.end());
  ASSERT_NE(second_seen, messages.end());
  EXPECT_LT(first_destroyed, second_seen);
}

TEST(Win32WindowClass, IsRegisteredWhileAnyWindowObjectLives) {
  // Holds only if no earlier Win32Window in this process is still alive, since the class is shared
  // by all of them.
  EXPECT_FALSE(ClassIsRegistered());
  auto first = std::make_unique<RecordingWindow>();
  auto second = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(first->Create(L"first", kOrigin, kSize));
  ASSERT_TRUE(second->Create(L"second", kOrigin, kSize));

  WNDCLASSW info;
  ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr),
                            kMainWindowClassName, &info));
  EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(info.lpfnWndProc, &Win32Window::WindowProc);
  // System cursors loaded with a null module are shared, so loading the arrow again gives the same
  // handle and the two can be compared directly.
  EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_NE(info.hIcon, nullptr);
  // With no background brush the system does not erase the client area before painting.
  EXPECT_EQ(info.hbrBackground, nullptr);

  // Both objects use one class, so it must survive the first object and go only with the last one.
  first.reset();
  EXPECT_TRUE(ClassIsRegistered());
  second.reset();
  EXPECT_FALSE(ClassIsRegistered());

  // The next window registers it again.
  RecordingWindow third;
  EXPECT_TRUE(third.Create(L"third", kOrigin, kSize));
  EXPECT_TRUE(ClassIsRegistered());
}

TEST(Win32WindowMessages, BeforeTheObjectIsKnownGetDefaultProcessing) {
  // A window of another class that never went through WM_NCCREATE of a
  // Win32Window: the procedure has no object and must process by default.
  HWND plain = CreateWindowExW(0, L"STATIC", L"before", WS_OVERLAPPED, 0, 0,
                               50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  SetWindowLongPtrW(plain, GWLP_USERDATA, 0);
  // WindowProc is called directly because the window's own procedure is that of STATIC. WM_SETTEXT
  // is used since its default processing leaves a visible trace: the text is stored and TRUE is
  // returned.
  EXPECT_TRUE(Win32Window::WindowProc(plain, WM_SETTEXT, 0,
                                      reinterpret_cast<LPARAM>(L"defaulted")));
  wchar_t text[32] = {};
  GetWindowTextW(plain, text, 32);
  EXPECT_STREQ(text, L"defaulted");
  DestroyWindow(plain);

  // Creation itself: the object's handler never sees WM_NCCREATE.
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  for (const auto& m : window.messages) {
    EXPECT_NE(m.message, static_cast<UINT>(WM_NCCREATE));
  }
  // An empty list would let the loop above pass without having checked anything.
  EXPECT_FALSE(window.messages.empty());
}

TEST(Win32WindowMessages, DpiChangeAppliesTheSuggestedRectangleQuietly) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND handle = window.GetWindowHandle();
  // The neighbour in the Z order and the active window are noted first, to show that the move
  // neither raises nor activates the window.
  HWND above = GetWindow(handle, GW_HWNDPREV);
  HWND active = GetActiveWindow();

  // Deliberately not a scaled size: 1280 by 720 at 144 dpi would be 1920 by 1080. Landing on 1500
  // by 800 shows that the suggested rectangle itself was used.
  RECT suggested{100, 200, 100 + 1500, 200 + 800};
  EXPECT_EQ(SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);

  RECT placed;
  GetWindowRect(handle, &placed);
  EXPECT_EQ(placed.left, suggested.left);
  EXPECT_EQ(placed.top, suggested.top);
  EXPECT_EQ(placed.right, suggested.right);
  EXPECT_EQ(placed.bottom, suggested.bottom);
  EXPECT_EQ(GetWindow(handle, GW_HWNDPREV), above);
  EXPECT_EQ(GetActiveWindow(), active);
  EXPECT_FALSE(IsWindowVisible(handle));
}

TEST(Win32WindowMessages, DpiChangeWithoutARectangleGetsDefaultProcessing) {
  // The system always sends one; another program can send the message
  // with none.
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND handle = window.GetWindowHandle();
  RECT before;
  GetWindowRect(handle, &before);

  // The expected value is taken from DefWindowProcW instead of being a fixed number, so the test
  // asks only that the message is passed on.
  EXPECT_EQ(SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), 0),
            DefWindowProcW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), 0));

  RECT after;
  GetWindowRect(handle, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_TRUE(IsWindow(handle));
}

TEST(Win32WindowMessages, SizeAndActivateWithoutContentChangeNothing) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  // Never handed to the window under test. It holds the focus elsewhere, so a handler that wrongly
  // took the focus would be noticed.
  ContentWindow elsewhere;
  SetFocus(elsewhere.get());
  // Focus changes that the display reports late must land before the
  // baseline is taken, not between it and the check.
  MSG pending;
  while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
  HWND focus = GetFocus();

  EXPECT_EQ(window.Handle(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)), 0);
  EXPECT_EQ(window.Handle(WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_EQ(GetWindow(window.GetWindowHandle(), GW_CHILD), nullptr);
}

TEST(Win32WindowMessages, ContentFillsTheClientAreaAndTakesTheFocus) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND handle = window.GetWindowHandle();
  // Declared after the window, so it is destroyed first, while the host window that is now its
  // parent still exists.
  ContentWindow content;

  window.SetContentWindow(content.get());
  EXPECT_EQ(GetParent(content.get()), handle);
  SIZE client = ClientSize(handle);
  SIZE filled = ClientSize(content.get());
  EXPECT_EQ(filled.cx, client.cx);
  EXPECT_EQ(filled.cy, client.cy);
  EXPECT_EQ(GetFocus(), content.get());

  // A real resize reaches WM_SIZE; the content follows.
  SetWindowPos(handle, nullptr, 0, 0, 900, 600,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Both sizes are read again, because the ones above describe the window before the resize.
  client = ClientSize(handle);
  filled = ClientSize(content.get());
  EXPECT_EQ(filled.cx, client.cx);
  EXPECT_EQ(filled.cy, client.cy);

  // Activation hands the focus back to the content.
  SetFocus(handle);
  // If the focus had stayed on the content, the last check would pass without the activation doing
  // anything.
  ASSERT_EQ(GetFocus(), handle);
  EXPECT_EQ(window.Handle(WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_EQ(GetFocus(), content.get());
}

TEST(Win32WindowMessages, DestroyEndsTheMessageLoopOnlyWhenAsked) {
  struct Case {
    bool quit_on_destroy;
    bool by_object;  // Destroy() rather than the system destroying it
    int expected_quits;
  };
  const Case cases[] = {
      {false, false, 0},
      {true, false, 1},
      {false, true, 0},
      {true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "quit " << c.quit_on_destroy
                                    << " by object " << c.by_object);
    RecordingWindow window;
    ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
    HWND handle = window.GetWindowHandle();
    window.SetQuitOnDestroy(c.quit_on_destroy);
    // Cleared so that only calls made by the destruction below count.
    window.on_destroy_calls = 0;

    if (c.by_object) {
      window.Destroy();
    } else {
      DestroyWindow(handle);
    }

    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window.GetWindowHandle(), nullptr);
    EXPECT_GE(window.on_destroy_calls, 1);
    // Any value other than the expected 0 would do; it shows that the exit code really came from a
    // quit message.
    WPARAM exit_code = 99;
    // Also empties the queue for the next case. A quit message left by the second case, or posted
    // late by its object's destructor, would turn the third case's expected 0 into 1.
    EXPECT_EQ(CountQuitMessages(&exit_code), c.expected_quits);
    if (c.expected_quits > 0) {
      EXPECT_EQ(exit_code, 0u);
    }
  }
}

TEST(Win32WindowTheme, FollowsTheUsersAppThemeSetting) {
  enum class Stored { kDword, kString, kMissingKey, kMissingValue };
  struct Case {
    const char* name;
    Stored stored;
    DWORD dword;
    int expected_dark;  // -1: no DWM call at all
  };
  const Case cases[] = {
      {"dark apps", Stored::kDword, 0, TRUE},
      {"light apps", Stored::kDword, 1, FALSE},
      {"other non-zero", Stored::kDword, 2, FALSE},
      {"all bits set", Stored::kDword, 0xFFFFFFFF, FALSE},
      {"stored as a string", Stored::kString, 0, -1},
      {"no theme key", Stored::kMissingKey, 0, -1},
      {"no value", Stored::kMissingValue, 0, -1},
  };
  // One window serves all the cases, since UpdateTheme needs only a handle. Its creation comes
  // before any recorder exists, so that theme call is not counted.
  RecordingWindow window;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND handle = window.GetWindowHandle();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh, empty registry for each case, which is why kMissingKey has nothing to set up.
    ScopedUserRegistry registry;
    switch (c.stored) {
      case Stored::kDword:
        registry.SetAppsUseLightTheme(c.dword);
        break;
      case Stored::kString:
        // The text "0" would mean dark if the type were ignored, so the absence of a call shows
        // that only a DWORD is accepted.
        registry.SetAppsUseLightThemeString(L"0");
        break;
      case Stored::kMissingKey:
        break;
      case Stored::kMissingValue:
        // Writing and then removing the value leaves its key behind, which sets this case apart
        // from kMissingKey.
        registry.SetAppsUseLightTheme(0);
        registry.DeleteAppsUseLightTheme();
        break;
    }
    DwmRecorder dwm;
    Win32Window::UpdateTheme(handle);

    if (c.expected_dark < 0) {
      EXPECT_TRUE(dwm.Calls().empty());
    } else {
      // The setting says light while the attribute says dark, so the sense is reversed: 0 gives
      // TRUE, and 1, 2 or 0xFFFFFFFF gives FALSE. Exactly one call is expected.
      const std::vector<DwmAttributeCall> expected = {
          {handle, kDarkModeAttribute, sizeof(BOOL),
           static_cast<BOOL>(c.expected_dark)}};
      EXPECT_EQ(dwm.Calls(), expected);
    }
  }
}

TEST(Win32WindowTheme, IsAppliedAtCreationAndOnColorizationChange) {
  ScopedUserRegistry registry;
  registry.SetAppsUseLightTheme(0);
  DwmRecorder dwm;
  RecordingWindow window;
  // The recorder is declared before the window, so it outlives the window that points to it.
  window.dwm = &dwm;
  ASSERT_TRUE(window.Create(L"Zandrel Notes", kOrigin, kSize));
  HWND handle = window.GetWindowHandle();
  // Before OnCreate, on the new window.
  ASSERT_EQ(window.theme_calls_before_on_create, 1u);
  EXPECT_EQ(dwm.Calls()[0].window, handle);
  EXPECT_EQ(dwm.Calls()[0].value, TRUE);

  // The setting is read again when the system's colours change.
  registry.SetAppsUseLightTheme(1);
  // Removes the call made at creation. The setting has gone from 0 to 1, so a FALSE here can come
  // only from reading it again, not from a remembered value.
  dwm.Clear();
  EXPECT_EQ(SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
  const std::vector<DwmAttributeCall> expected = {
      {handle, kDarkModeAttribute, sizeof(BOOL), FALSE}};
  EXPECT_EQ(dwm.Calls(), expected);
}

}  // namespace
