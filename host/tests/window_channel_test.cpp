/*
 * Sends encoded method calls to the main window's channel and compares the reply bytes, then
 * checks what each call left behind: debug log lines, standard error text, recorded DWM calls or
 * the foreground window. The fixture creates a window and finds its engine before each test body
 * runs. The captures and recorders have to exist before the message is sent, and they are made
 * anew for each call so that results do not mix. An unknown method and an undecodable message give
 * the same empty reply, so the debug log is what tells them apart.
 */
#include "window_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel_client.h"
#include "channel_tables.h"
#include "debug_log_capture.h"
#include "dwm_recorder.h"
#include "flutter_window.h"
#include "standin/control.h"
#include "stderr_capture.h"
#include "user_registry.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

// The main window running its engine, as the application sees it: calls
// travel as encoded bytes through the engine's messenger.
class MainWindowChannel : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.Create(L"Zandrel Notes", {10, 10}, {1280, 720}));
    // Engine 0 is this window's own only while it is the sole engine, so a leftover one has to
    // stop the test here.
    ASSERT_EQ(StandinEngineCount(), 1u);
    engine_ = StandinEngineAt(0);
  }

  // An empty optional compares unequal to every vector, even an empty one, so a missing reply
  // cannot pass for the empty "not implemented" reply.
  std::optional<std::vector<uint8_t>> Send(
      const std::vector<uint8_t>& message) {
    return SendOnChannel(engine_, kWindowChannelName, message);
  }

  HWND window() const { return window_.GetWindowHandle(); }

  FlutterWindow window_{flutter::DartProject(L"data")};
  FlutterDesktopEngineRef engine_ = nullptr;
};

// The argument forms the application might send; the methods read none.
std::vector<std::pair<const char*, std::unique_ptr<EncodableValue>>>
ArgumentForms() {
  std::vector<std::pair<const char*, std::unique_ptr<EncodableValue>>> forms;
  // A null pointer passes no argument value at all, unlike the `false` in the next form.
  forms.emplace_back("none", nullptr);
  forms.emplace_back("false", std::make_unique<EncodableValue>(false));
  forms.emplace_back("string", std::make_unique<EncodableValue>("dark"));
  forms.emplace_back("integer", std::make_unique<EncodableValue>(int32_t{0}));
  forms.emplace_back(
      "map", std::make_unique<EncodableValue>(EncodableMap{
                 {EncodableValue("mode"), EncodableValue("dark")}}));
  return forms;
}

TEST_F(MainWindowChannel, KnownMethodsAnswerTrueWhateverTheArguments) {
  for (const ChannelTable::Method& method : kMainWindowTable.methods) {
    // The list is built again for each method, because sending moves every argument out of it.
    for (auto& [form, arguments] : ArgumentForms()) {
      SCOPED_TRACE(testing::Message() << method.name << " with " << form);
      DebugLogCapture log;
      EXPECT_EQ(Send(EncodeMethodCall(method.name, std::move(arguments))),
                EncodeSuccess(EncodableValue(true)));
      const std::vector<std::string> expected_log = {
          std::string("[C++] MethodChannel called: ") + method.name,
          method.effect_line};
      // The whole log is compared, so an extra line, a missing one or a changed order fails.
      EXPECT_EQ(log.Lines(), expected_log);
    }
  }
}

// The wrapper hands on calls whose arguments are no well-formed value; the
// host reads none, so each answers as without arguments, and standard
// error holds only the wrapper's own lines.
TEST_F(MainWindowChannel, KnownMethodsAnswerTrueWithGarbledArguments) {
  for (const ChannelTable::Method& method : kMainWindowTable.methods) {
    for (const GarbledArguments& garbled : kGarbledArguments) {
      SCOPED_TRACE(testing::Message() << method.name << " with "
                                      << garbled.name);
      // Encoded before the captures begin, so that they cover the sending alone.
      const std::vector<uint8_t> message =
          EncodeMethodCallWithArgumentBytes(method.name, garbled.bytes);
      DebugLogCapture log;
      StderrCapture error_output;
      EXPECT_EQ(Send(message), EncodeSuccess(EncodableValue(true)));
      // Finish comes before the log is compared; carriage returns are dropped so that the expected
      // text can use plain line feeds.
      EXPECT_EQ(WithoutCarriageReturns(error_output.Finish()),
                garbled.error_output);
      const std::vector<std::string> expected_log = {
          std::string("[C++] MethodChannel called: ") + method.name,
          method.effect_line};
      EXPECT_EQ(log.Lines(), expected_log);
    }
  }
}

TEST_F(MainWindowChannel, SetTitleBarThemeAppliesTheUsersSettingNotTheCall) {
  struct Case {
    DWORD apps_use_light_theme;
    const char* asked;
    BOOL expected_dark;
  };
  // Setting and argument contradict each other in both rows: 1 with "dark" must give FALSE, and 0
  // with "light" must give TRUE. A host that followed the argument would fail both.
  const Case cases[] = {
      {1, "dark", FALSE},
      {0, "light", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    ScopedUserRegistry registry;
    registry.SetAppsUseLightTheme(c.apps_use_light_theme);
    DwmRecorder dwm;
    EXPECT_EQ(Send(EncodeMethodCall("setTitleBarTheme",
                                    std::make_unique<EncodableValue>(c.asked))),
              EncodeSuccess(EncodableValue(true)));
    // Has to be fatal, since the next lines index the first call.
    ASSERT_EQ(dwm.Calls().size(), 1u);
    EXPECT_EQ(dwm.Calls()[0].window, window());
    EXPECT_EQ(dwm.Calls()[0].value, c.expected_dark);
  }
}

TEST_F(MainWindowChannel, SetTitleBarThemeAnswersTrueWithAnUnreadableSetting) {
  ScopedUserRegistry registry;
  // The value is stored as text, not as a DWORD. Taken as the number 0 it would mean dark; instead
  // no DWM call is expected, while the reply stays true.
  registry.SetAppsUseLightThemeString(L"0");
  DwmRecorder dwm;
  EXPECT_EQ(Send(EncodeMethodCall("setTitleBarTheme")),
            EncodeSuccess(EncodableValue(true)));
  EXPECT_TRUE(dwm.Calls().empty());
}

// Another window of the process's, put in front of the main window.
class WindowInFront {
 public:
  WindowInFront() {
    // STATIC is a window class the system provides, so none has to be registered.
    window_ = CreateWindowExW(0, L"STATIC", L"in front", WS_OVERLAPPEDWINDOW,
                              100, 100, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
  }
  ~WindowInFront() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

TEST_F(MainWindowChannel, FocusWindowBringsTheWindowForwardWithoutRestoring) {
  struct Case {
    const char* name;
    int show_command;
  };
  const Case cases[] = {{"shown", SW_SHOW}, {"minimised", SW_MINIMIZE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The main window's state is set before the other window opens, because showing it later could
    // bring it back to the front.
    ShowWindow(window(), c.show_command);
    WindowInFront other;
    // Without this check the test could pass with the main window in front from the start.
    ASSERT_EQ(GetForegroundWindow(), other.get());
    const bool minimised = IsIconic(window());

    EXPECT_EQ(Send(EncodeMethodCall("focusWindow")),
              EncodeSuccess(EncodableValue(true)));
    EXPECT_EQ(GetForegroundWindow(), window());
    // In the minimised case the window is both the foreground window and still iconic, so focusing
    // must not restore it.
    EXPECT_EQ(IsIconic(window()), minimised);
  }
}

TEST_F(MainWindowChannel, OtherNamesAreNotImplemented) {
  // Near misses in letter case, a trailing blank and a missing last letter show that names match
  // exactly; the empty name is an ordinary unknown method too.
  const std::string names[] = {
      "SetTitleBarTheme", "settitlebartheme", "FOCUSWINDOW", "focuswindow",
      "setTitleBarTheme ", "focusWindo", "minimize", "close",
      "enterBorderlessFullscreen", "",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE("method '" + name + "'");
    DebugLogCapture log;
    DwmRecorder dwm;
    // Zero bytes are the "not implemented" reply; a success reply has at least its envelope byte.
    const std::vector<uint8_t> not_implemented;
    EXPECT_EQ(Send(EncodeMethodCall(name)), not_implemented);
    const std::vector<std::string> expected_log = {
        "[C++] MethodChannel called: " + name,
        "[C++] Unknown method: " + name};
    EXPECT_EQ(log.Lines(), expected_log);
    EXPECT_TRUE(dwm.Calls().empty());
  }
}

// A name cut short reads as NUL bytes, which the debugger output shows as
// nothing: an unknown method, answered by the host.
TEST_F(MainWindowChannel, NamesCutShortAreUnknownMethods) {
  for (const CutName& cut : kCutNames) {
    SCOPED_TRACE(cut.name);
    DebugLogCapture log;
    DwmRecorder dwm;
    StderrCapture error_output;
    const std::vector<uint8_t> not_implemented;
    EXPECT_EQ(Send(cut.message), not_implemented);
    EXPECT_EQ(WithoutCarriageReturns(error_output.Finish()), cut.error_output);
    // Both lines come from the host, which shows that the cut name still decoded as a string and
    // reached it.
    const std::vector<std::string> expected_log = {
        "[C++] MethodChannel called: ", "[C++] Unknown method: "};
    EXPECT_EQ(log.Lines(), expected_log);
    EXPECT_TRUE(dwm.Calls().empty());
  }
}

// Only a message whose name does not decode as a string is no method call:
// the wrapper writes what reading the name wrote, then says why, then
// names the channel.
TEST_F(MainWindowChannel, UndecodableMessagesAreNotImplementedByTheWrapper) {
  struct Case {
    const char* name;
    std::vector<uint8_t> message;
    std::string name_read_output;
  };
  // In the third row 0x03 marks a 32-bit integer and the next four bytes hold 7, low byte first.
  // In the fourth, 0x00 is a null name and the string "a" follows as its argument. Both values
  // read without complaint, so their read output is empty.
  const Case cases[] = {
      {"nothing at all", {}, kInvalidReadLine},
      {"no value type", {0xFF}, UnknownTypeLine(255)},
      {"an integer where the name belongs", {0x03, 0x07, 0x00, 0x00, 0x00}, ""},
      {"null where the name belongs", {0x00, 0x07, 0x01, 'a'}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLogCapture log;
    StderrCapture error_output;
    const std::vector<uint8_t> not_implemented;
    EXPECT_EQ(Send(c.message), not_implemented);
    EXPECT_EQ(WithoutCarriageReturns(error_output.Finish()),
              c.name_read_output + kNameNotAStringLine +
                  "Unable to construct method call from message on channel "
                  "zandrel/window_native\n");
    // The host logs a call before rejecting its name, so an empty log means the message never got
    // to it.
    EXPECT_TRUE(log.Lines().empty());
  }
}

}  // namespace
