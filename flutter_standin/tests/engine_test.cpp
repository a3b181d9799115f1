// The engine's start and failure, its view window, the top-level hook, and
// the process-wide helpers, through the wrapper on a real display.
#include "flutter/flutter_view_controller.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "stderr_capture.h"
#include "flutter/dart_project.h"
#include "flutter/method_channel.h"
#include "flutter/standard_method_codec.h"
#include "flutter_windows.h"
#include "standin/control.h"

namespace {


// Builds real view controllers from the "data" bundle and checks them from two sides: through the
// C++ wrapper, and through the C functions on the engine handle that StandinEngineOfView finds
// from the view window. The Standin functions supply what the wrapper does not show, such as
// counts, entry point arguments and the state of failed starts. The consumed top-level message,
// the monitor DPI and the ZANDREL environment variables belong to the whole process, so the tests
// that set them put them back. Counts that other tests may have moved are compared with a value
// read beforehand.
TEST(EngineTest, StartsFromTheBundleBesideTheExecutable) {
  // The bundle is found beside the executable, not in the working folder.
  wchar_t root[] = L"C:\\";
  // With the drive root as the working folder, the relative path "data" no longer leads to the
  // bundle from there, so the start can succeed just by the lookup beside the executable.
  SetCurrentDirectoryW(root);
  flutter::DartProject project(L"data");
  // The second argument holds a two-byte UTF-8 character and a space, so it must arrive undamaged
  // and unsplit. The space also ends the \xa9 escape, which would otherwise take in any hex digits
  // that follow.
  project.set_dart_entrypoint_arguments({"--first", "\xc3\xa9 two"});
  flutter::FlutterViewController controller(320, 240, project);

  ASSERT_NE(controller.engine(), nullptr);
  ASSERT_NE(controller.view(), nullptr);
  FlutterDesktopEngineRef engine =
      StandinEngineOfView(controller.view()->GetNativeWindow());
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(StandinEntrypointArgumentCount(engine), 2u);
  EXPECT_STREQ(StandinEntrypointArgument(engine, 0), "--first");
  EXPECT_STREQ(StandinEntrypointArgument(engine, 1), "\xc3\xa9 two");
  // Index 2 is one past the last of the two arguments, and the answer there is null.
  EXPECT_EQ(StandinEntrypointArgument(engine, 2), nullptr);
}

TEST(EngineTest, MissingAssetsLeaveTheControllerWithoutView) {
  size_t engines = StandinEngineCount();
  // The capture has to start before the controller is built, because both complaints are written
  // during construction.
  StderrCapture cerr;
  flutter::FlutterViewController controller(
      320, 240, flutter::DartProject(L"no_such_bundle"));
  // As with the engine: the engine object stays, the view is missing.
  EXPECT_NE(controller.engine(), nullptr);
  EXPECT_EQ(controller.view(), nullptr);
  EXPECT_EQ(StandinEngineCount(), engines);
  // Both the engine DLL's line and the wrapper's (in this executable)
  // reach standard error.
  std::string expected_engine_line =
      "The application's assets folder is missing: ";
  std::string text = cerr.Finish();
  // Just the start of the line and, below, the end of its path are compared. The folder between
  // them depends on where the executable lies.
  EXPECT_EQ(text.substr(0, expected_engine_line.size()), expected_engine_line)
      << text;
  EXPECT_NE(text.find("no_such_bundle\\flutter_assets\n"), std::string::npos)
      << text;
  // Everything after the first newline must be the wrapper's line alone, which also proves that
  // the engine wrote one line and wrote it first. Without any newline, npos + 1 is 0, so the whole
  // text would be compared.
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "Failed to create view controller.\n");
}

// The engine does not survive a window message or a font reload passed to a
// controller whose start failed; neither does the stand-in.
TEST(EngineDeathTest, AFailedControllerDoesNotSurviveMessagesOrFontReloads) {
  // In this style gtest runs the test program anew for each death statement, so the child does not
  // depend on threads that the parent has already started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The controller is built inside the statement, so it exists in the child process that dies and
  // the parent carries on. The pattern may match anywhere in the child's standard error, which
  // also holds the lines about the failed start.
  EXPECT_DEATH(
      {
        flutter::FlutterViewController controller(
            320, 240, flutter::DartProject(L"no_such_bundle"));
        controller.HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0);
      },
      "Top-level message for a view controller that does not exist");
  // The wrapper's engine object exists even after a failed start, so this call gets as far as the
  // engine behind it.
  EXPECT_DEATH(
      {
        flutter::FlutterViewController controller(
            320, 240, flutter::DartProject(L"no_such_bundle"));
        controller.engine()->ReloadSystemFonts();
      },
      "Font reload on an engine that does not exist");
}

TEST(EngineTest, EngineRunRefusesABundleWithoutAssets) {
  const wchar_t* missing = L"no_such_bundle\\flutter_assets";
  const wchar_t* icu = L"data\\icudtl.dat";
  // The empty braces zero every field, so whatever is not set below is null or 0.
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = missing;
  properties.icu_data_path = icu;
  FlutterDesktopEngineRef engine = FlutterDesktopEngineCreate(&properties);
  // Creating the engine does not look for the files: it succeeds with a missing assets folder, and
  // the failure comes from the run.
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(FlutterDesktopEngineRun(engine, nullptr));
  // A failed run does not free the engine. The handle is still the caller's to destroy, and
  // destroying it succeeds.
  EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));

  // This is the opposite case, with an existing assets folder but a missing ICU file. One path is
  // wrong in each half, so each refusal has a single cause.
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\no_icudtl.dat";
  engine = FlutterDesktopEngineCreate(&properties);
  EXPECT_FALSE(FlutterDesktopEngineRun(engine, nullptr));
  FlutterDesktopEngineDestroy(engine);
}

TEST(EngineTest, ViewIsAVisibleChildWindowOfTheAskedSize) {
  flutter::FlutterViewController controller(320, 240,
                                            flutter::DartProject(L"data"));
  ASSERT_NE(controller.view(), nullptr);
  HWND view = controller.view()->GetNativeWindow();
  ASSERT_TRUE(IsWindow(view));
  EXPECT_NE(GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD, 0);
  RECT client;
  GetClientRect(view, &client);
  // A client rectangle starts at 0,0, so right and bottom are the width and the height.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);

  // Embedded in a top-level window of the test's, as the host does.
  HWND top = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0,
                             400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  SetParent(view, top);
  EXPECT_EQ(GetAncestor(view, GA_ROOT), top);
  UpdateWindow(view);  // paints the placeholder without failing
  DestroyWindow(top);  // takes the view with it; the controller copes
}

TEST(EngineTest, DestroyingTheControllerEndsViewAndEngine) {
  size_t engines = StandinEngineCount();
  auto controller = std::make_unique<flutter::FlutterViewController>(
      100, 100, flutter::DartProject(L"data"));
  // The handle is kept in a local because the view cannot be asked for it once the controller is
  // gone.
  HWND view = controller->view()->GetNativeWindow();
  EXPECT_EQ(StandinEngineCount(), engines + 1);
  controller.reset();
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(StandinEngineCount(), engines);
}

TEST(EngineTest, TopLevelHookConsumesOnlyTheChosenMessage) {
  flutter::FlutterViewController controller(100, 100,
                                            flutter::DartProject(L"data"));
  FlutterDesktopEngineRef engine =
      StandinEngineOfView(controller.view()->GetNativeWindow());
  FlutterDesktopViewControllerRef core = StandinControllerOfEngine(engine);

  // The hook returns an optional, so false here means that no value came back, not that the
  // message was answered with 0.
  EXPECT_FALSE(
      controller.HandleTopLevelWindowProc(nullptr, WM_FONTCHANGE, 0, 0));
  StandinConsumeTopLevelMessage(WM_FONTCHANGE, 42);
  auto consumed =
      controller.HandleTopLevelWindowProc(nullptr, WM_FONTCHANGE, 0, 0);
  ASSERT_TRUE(consumed.has_value());
  EXPECT_EQ(*consumed, 42);
  EXPECT_FALSE(controller.HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0));
  // Message 0 takes the choice back. The choice names no engine, so leaving it set would affect
  // later tests in the same process.
  StandinConsumeTopLevelMessage(0, 0);
  EXPECT_FALSE(
      controller.HandleTopLevelWindowProc(nullptr, WM_FONTCHANGE, 0, 0));
  // WM_FONTCHANGE was passed before the choice, while it was chosen and after it was withdrawn,
  // which makes three. A consumed message is therefore counted as well.
  EXPECT_EQ(StandinTopLevelMessageCount(core, WM_FONTCHANGE), 3);
  EXPECT_EQ(StandinTopLevelMessageCount(core, WM_SIZE), 1);
}

// A plugin's hook that consumes every message of the top-level window.
bool ConsumeEverything(HWND, UINT, WPARAM, LPARAM, void*, LRESULT* result) {
  *result = 7;
  // True marks the message as consumed, and the value in *result becomes its answer.
  return true;
}

TEST(EngineTest, ExternalWindowMessagesAreNeverConsumed) {
  flutter::FlutterViewController controller(100, 100,
                                            flutter::DartProject(L"data"));
  FlutterDesktopEngineRef engine =
      StandinEngineOfView(controller.view()->GetNativeWindow());
  // What the top-level hook would consume does not reach other windows'
  // messages: neither the chosen message nor a plugin's hook.
  StandinConsumeTopLevelMessage(WM_ACTIVATE, 42);
  FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
      FlutterDesktopEngineGetPluginRegistrar(engine, "Hooking"),
      &ConsumeEverything, nullptr);
  // This shows that the hook is in force: WM_SIZE is not the chosen message, so a value can come
  // just from ConsumeEverything. Without this check the loop below would also pass with a hook
  // that was never registered.
  ASSERT_TRUE(
      controller.HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0).has_value());

  HWND other = CreateWindowExW(0, L"STATIC", L"a plugin's window",
                               WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  // WM_ACTIVATE could be taken by the choice or by the hook, the other three by the hook alone.
  for (UINT message : {UINT{WM_ACTIVATE}, UINT{WM_SIZE}, UINT{WM_SHOWWINDOW},
                       UINT{WM_CLOSE}}) {
    SCOPED_TRACE(message);
    // 99 differs from both 42 and 7, so finding it unchanged shows that neither the choice nor the
    // hook wrote an answer.
    LRESULT result = 99;
    EXPECT_FALSE(FlutterDesktopEngineProcessExternalWindowMessage(
        engine, other, message, 0, 0, &result));
    EXPECT_EQ(result, 99);
    EXPECT_FALSE(controller.engine()->ProcessExternalWindowMessage(
        other, message, 0, 0));
  }
  StandinConsumeTopLevelMessage(0, 0);
  DestroyWindow(other);
}

// Every engine's first view is its implicit view, whose id is 0.
TEST(EngineTest, EachControllersViewIsItsEnginesImplicitViewZero) {
  flutter::FlutterViewController first(100, 100, flutter::DartProject(L"data"));
  // Both controllers are alive at once. If ids were counted across engines, the second view would
  // get 1 instead of 0.
  flutter::FlutterViewController second(100, 100,
                                        flutter::DartProject(L"data"));
  for (flutter::FlutterViewController* controller : {&first, &second}) {
    FlutterDesktopEngineRef engine =
        StandinEngineOfView(controller->view()->GetNativeWindow());
    EXPECT_EQ(FlutterDesktopViewControllerGetViewId(
                  StandinControllerOfEngine(engine)),
              0);
    EXPECT_EQ(controller->view_id(), 0);
  }
}

TEST(EngineTest, ProcessMessagesFindsNothingScheduled) {
  flutter::FlutterViewController controller(100, 100,
                                            flutter::DartProject(L"data"));
  FlutterDesktopEngineRef engine =
      StandinEngineOfView(controller.view()->GetNativeWindow());
  // The largest uint64_t stands for nothing scheduled. The wrapper's nanoseconds are signed, so
  // after the cast below the same 64 bits read as -1 ns.
  EXPECT_EQ(FlutterDesktopEngineProcessMessages(engine),
            std::numeric_limits<uint64_t>::max());
  // The wrapper hands the count on as it is.
  EXPECT_EQ(controller.engine()->ProcessMessages(),
            std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(
                std::numeric_limits<uint64_t>::max())));
}

// The view in a shown top-level window, so that a redraw paints it.
class ShownView {
 public:
  // The top-level window is created hidden and shown after the view is inside it. The closing
  // UpdateWindow gets the paint caused by showing out of the way, so that it is not taken for the
  // next frame in a test.
  explicit ShownView(flutter::FlutterViewController& controller)
      : view_(controller.view()->GetNativeWindow()) {
    top_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0,
                           300, 200, nullptr, nullptr, nullptr, nullptr);
    SetParent(view_, top_);
    ShowWindow(top_, SW_SHOW);
    UpdateWindow(view_);
  }
  // Destroying the top-level window destroys the view window with it, so this object must go
  // before the controller does. Declaring it after the controller ensures that.
  ~ShownView() { DestroyWindow(top_); }

  // Asks for a frame and lets it be painted.
  void Redraw(flutter::FlutterViewController& controller) {
    controller.ForceRedraw();
    // UpdateWindow sends WM_PAINT straight to the window procedure instead of queueing it, so a
    // frame callback has already run when Redraw returns.
    UpdateWindow(view_);
  }

 private:
  // Belongs to the controller; it is just moved into top_ here.
  HWND view_;
  HWND top_;
};

TEST(EngineTest, NextFrameCallbackRunsOnceWhenTheNextFrameIsDrawn) {
  flutter::FlutterViewController controller(100, 100,
                                            flutter::DartProject(L"data"));
  FlutterDesktopEngineRef engine =
      StandinEngineOfView(controller.view()->GetNativeWindow());
  ShownView shown(controller);

  // The C callback is a plain function pointer, so its lambda cannot capture anything. A static
  // local can be used without a capture.
  static int c_calls;
  // The static keeps its value if the test is repeated in the same process, so it is set to 0 on
  // each run.
  c_calls = 0;
  int marker = 0;
  FlutterDesktopEngineSetNextFrameCallback(
      engine,
      [](void* user_data) {
        ++c_calls;
        EXPECT_NE(user_data, nullptr);
      },
      &marker);
  EXPECT_EQ(c_calls, 0);  // not before a frame
  shown.Redraw(controller);
  EXPECT_EQ(c_calls, 1);
  shown.Redraw(controller);
  EXPECT_EQ(c_calls, 1);  // once only

  // Through the wrapper, which may be asked again from the callback.
  int wrapper_calls = 0;
  std::function<void()> again = [&] { ++wrapper_calls; };
  // Setting a callback from inside the running one must neither be lost nor run in the same frame.
  // The count is therefore 1 after the first redraw, 2 after the second, when `again` runs, and
  // still 2 after the third.
  controller.engine()->SetNextFrameCallback([&] {
    ++wrapper_calls;
    controller.engine()->SetNextFrameCallback(again);
  });
  shown.Redraw(controller);
  EXPECT_EQ(wrapper_calls, 1);
  shown.Redraw(controller);
  EXPECT_EQ(wrapper_calls, 2);
  shown.Redraw(controller);
  EXPECT_EQ(wrapper_calls, 2);
}

TEST(EngineTest, CountsRedrawsAndFontReloads) {
  flutter::FlutterViewController controller(100, 100,
                                            flutter::DartProject(L"data"));
  FlutterDesktopEngineRef engine =
      StandinEngineOfView(controller.view()->GetNativeWindow());
  controller.ForceRedraw();
  controller.ForceRedraw();
  controller.engine()->ReloadSystemFonts();
  // Each ForceRedraw call counts, with no message loop run in between.
  EXPECT_EQ(StandinRedrawCount(StandinControllerOfEngine(engine)), 2);
  EXPECT_EQ(StandinFontReloadCount(engine), 1);
}

TEST(EngineTest, MonitorDpiIsTheChosenOneOrTheSystems) {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST);
  // These are 100, 125, 150 and 175 percent of the Windows base of 96 DPI.
  for (UINT dpi : {96u, 120u, 144u, 168u}) {
    StandinSetMonitorDpi(dpi);
    EXPECT_EQ(FlutterDesktopGetDpiForMonitor(monitor), dpi);
  }
  // 0 returns to the system's own value, which differs between machines, so it is just checked to
  // be above zero.
  StandinSetMonitorDpi(0);
  EXPECT_GT(FlutterDesktopGetDpiForMonitor(monitor), 0u);
}

TEST(EngineTest, ResyncOfOutputStreamsIsCounted) {
  int before = StandinResyncCount();
  FlutterDesktopResyncOutputStreams();
  EXPECT_EQ(StandinResyncCount(), before + 1);
}

// Whole-program runs: the start-up calls set in the environment run on the
// first engine once the message loop runs, and the report file says what
// started and what each call was answered.
TEST(EngineTest, StartupScriptRunsOnTheFirstEngineFromTheMessageLoop) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring report = std::wstring(folder) + L"standin_report_" +
                        std::to_wstring(GetCurrentProcessId()) + L".txt";
  // A report left by an earlier process with the same id would otherwise be read as this run's.
  DeleteFileW(report.c_str());
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", report.c_str());
  // Set before the controller is built. The entries are parted by semicolons with uneven spaces
  // around them, and "bad" has a channel but no method.
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STARTUP",
                          L"test/start go ; bad; window_manager show");

  flutter::DartProject project(L"data");
  project.set_dart_entrypoint_arguments({"a b", "c"});
  flutter::FlutterViewController controller(100, 100, project);
  ASSERT_NE(controller.engine(), nullptr);
  int calls = 0;
  flutter::MethodChannel<flutter::EncodableValue> channel(
      controller.engine()->messenger(), "test/start",
      &flutter::StandardMethodCodec::GetInstance());
  // The handler has to be in place before the loop below, since that is when the start-up call
  // arrives.
  channel.SetMethodCallHandler(
      [&calls](const flutter::MethodCall<flutter::EncodableValue>& call,
               std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>>
                   result) {
        if (call.method_name() == "go") ++calls;
        result->Success();
      });
  EXPECT_EQ(calls, 0);  // nothing runs before the message loop

  MSG message;
  // PeekMessageW returns false once the queue is empty, where GetMessageW would wait. The whole
  // script must therefore be done within this one drain.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  // A null value removes the variable. This comes before the checks, so a failing one cannot leave
  // the script set for later code in the process.
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STARTUP", nullptr);
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", nullptr);

  EXPECT_EQ(calls, 1);
  std::ifstream file(report.c_str(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)),
                   std::istreambuf_iterator<char>());
  // "bad" leaves no line at all. "window_manager" has no handler in this test, so its call is made
  // and reported without an answer.
  EXPECT_EQ(text,
            "started [a b] [c]\n"
            "call test/start go -> success\n"
            "call window_manager show -> no answer\n"
            "ready\n");
  // Windows does not delete a file that is still open in the ordinary way, so the stream is closed
  // first.
  file.close();
  DeleteFileW(report.c_str());
}

}  // namespace

namespace {

// Starts an engine with a view from a bundle of its own whose application
// file holds `application`, with ZANDREL_STANDIN_STARTUP set to `startup`
// (nothing: unset), runs the message loop until it is empty, and returns
// the report. A "test/start" channel answers success.
std::string RunApplication(const std::string& application,
                           const wchar_t* startup) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring id = std::to_wstring(GetCurrentProcessId());
  const std::wstring bundle = std::wstring(temp) + L"standin_bundle_" + id;
  const std::wstring report = std::wstring(temp) + L"standin_report_" + id;
  // CreateDirectoryW makes just the last folder of a path, so the bundle folder comes before the
  // one inside it.
  CreateDirectoryW(bundle.c_str(), nullptr);
  CreateDirectoryW((bundle + L"\\flutter_assets").c_str(), nullptr);
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // engine looks for it. Three bytes of text are enough for it to count as present.
  std::ofstream((bundle + L"\\icudtl.dat").c_str()) << "icu";
  // Binary mode keeps the line ends as given, so a test can mix CR LF and LF.
  std::ofstream((bundle + L"\\app.so").c_str(), std::ios::binary)
      << application;
  DeleteFileW(report.c_str());
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", report.c_str());
  // Null removes the variable, while an empty string sets it to nothing. The two give different
  // runs: null lets the application file make its calls, an empty value replaces them with none.
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STARTUP", startup);

  flutter::FlutterViewController controller(100, 100,
                                            flutter::DartProject(bundle));
  flutter::MethodChannel<flutter::EncodableValue> channel(
      controller.engine()->messenger(), "test/start",
      &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler(
      [](const flutter::MethodCall<flutter::EncodableValue>&,
         std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>>
             result) { result->Success(); });
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STARTUP", nullptr);
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", nullptr);
  std::ifstream file(report.c_str(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)),
                   std::istreambuf_iterator<char>());
  file.close();
  std::error_code ignored;
  // The error_code overloads do not throw, so a file that cannot be removed does not fail the
  // test.
  std::filesystem::remove_all(bundle, ignored);
  std::filesystem::remove(report, ignored);
  return text;
}

// Mixes what the reader has to cope with: a comment, a CR LF line end, a blank line and an
// indented comment. Two calls remain.
const char kApplication[] =
    "# the stand-in application\n"
    "test/start go\r\n"
    "\n"
    "  # another comment\n"
    "window_manager show\n";

}  // namespace

TEST(EngineTest, ApplicationFileMakesItsCallsFromTheMessageLoop) {
  EXPECT_EQ(RunApplication(kApplication, nullptr),
            "started\n"
            "call test/start go -> success\n"
            "call window_manager show -> no answer\n"
            "ready\n");
}

namespace {

// The entry "agent-api" with ZANDREL_STANDIN_AGENT_PORT set to |port|: it
// reports why the agent side did not start (|reason| is part of that), and
// the start-up goes on. Its start is seen by the whole-program tests, where
// the program registers the secure-storage plugin it needs. (The start-up
// runs once per process, so one case per test.)
void ExpectAgentApiFailure(const wchar_t* port, const std::string& reason) {
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_AGENT_PORT", port);
  const std::string report =
      RunApplication("agent-api\ntest/start go\n", nullptr);
  // Removed before the checks, because a failed ASSERT returns from this function at once.
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_AGENT_PORT", nullptr);
  const std::string failed = "started\nagent-api failed: ";
  const std::string rest = "\ncall test/start go -> success\nready\n";
  ASSERT_EQ(report.substr(0, failed.size()), failed) << report;
  // With at least this length the start and the end cannot overlap, and the subtraction on the
  // next line cannot wrap below zero. What lies between them is the reason.
  ASSERT_GE(report.size(), failed.size() + rest.size()) << report;
  EXPECT_EQ(report.substr(report.size() - rest.size()), rest) << report;
  EXPECT_NE(report.find(reason), std::string::npos) << report;
}

}  // namespace

TEST(EngineTest, AgentApiEntryReportsAnEngineWithoutSecureStorage) {
  // "0" is accepted as a port setting, so the start gets as far as reading the token, and no
  // plugin answers that here.
  ExpectAgentApiFailure(
      L"0", "agent token from secure storage: read: no answer on the channel");
}

TEST(EngineTest, AgentApiEntryReportsAPortSettingThatIsNoPort) {
  // 97210 is above 65535, the highest port. Secure storage is missing here too, yet the port
  // setting must be the reported reason.
  ExpectAgentApiFailure(L"97210",
                        "ZANDREL_STANDIN_AGENT_PORT is not a port number");
}

TEST(EngineTest, StartupCallsSetEmptyReplaceTheApplicationFile) {
  EXPECT_EQ(RunApplication(kApplication, L""), "started\nready\n");
}

// Another process has the application make a call by WM_COPYDATA to the
// view and gets the answer back.
TEST(EngineTest, CopyDataToTheViewMakesTheCallAndAnswersItsKind) {
  flutter::FlutterViewController controller(100, 100,
                                            flutter::DartProject(L"data"));
  flutter::MethodChannel<flutter::EncodableValue> channel(
      controller.engine()->messenger(), "test/copy",
      &flutter::StandardMethodCodec::GetInstance());
  // Any other method name, such as "silent", drops the result without a reply, which the sender
  // sees as kStandinNoAnswer.
  channel.SetMethodCallHandler(
      [](const flutter::MethodCall<flutter::EncodableValue>& call,
         std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>>
             result) {
        if (call.method_name() == "ok") {
          result->Success();
        } else if (call.method_name() == "fail") {
          result->Error("failed");
        } else if (call.method_name() == "unknown") {
          result->NotImplemented();
        }
      });
  HWND view = controller.view()->GetNativeWindow();
  struct Case {
    ULONG_PTR kind;
    std::string text;
    LRESULT expected;
  };
  // A channel without a handler also counts as no answer. Text without a method and an unknown
  // kind are not calls at all and give 0.
  const Case cases[] = {
      {kStandinCopyDataCall, "test/copy ok", kStandinSuccess},
      {kStandinCopyDataCall, "test/copy fail", kStandinError},
      {kStandinCopyDataCall, "test/copy unknown", kStandinNotImplemented},
      {kStandinCopyDataCall, "test/copy silent", kStandinNoAnswer},
      {kStandinCopyDataCall, "test/none ok", kStandinNoAnswer},
      {kStandinCopyDataCall, "test/copy", 0},
      {kStandinCopyDataCall + 1, "test/copy ok", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The size leaves out the terminating null, so the receiver has to go by the length. The cast
    // is needed because the structure's pointer is not const.
    COPYDATASTRUCT data = {c.kind, static_cast<DWORD>(c.text.size()),
                           const_cast<char*>(c.text.data())};
    // The view belongs to this thread, so SendMessageW calls its window procedure directly and
    // returns the answer without a message loop. The data has to stay valid just for that call.
    EXPECT_EQ(SendMessageW(view, WM_COPYDATA, 0,
                           reinterpret_cast<LPARAM>(&data)),
              c.expected);
  }
}
