// zandrelnotes.exe from the bundle as a real process, driven from a test:
// started with its own command-line arguments and the stand-in
// application's settings, watched through the stand-in's report file, its
// main window found by class and process, and calls made in it as its
// application would make them.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_HOST_PROCESS_H_
#define ZANDREL_HOST_TESTS_SUPPORT_HOST_PROCESS_H_

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The bundle folder the build fills (bundle\ beside the tests' bin\).
std::wstring BundleFolder();

// Every wait below gives up after this long; it guards against hangs and
// is no measure of speed.
constexpr DWORD kWaitLimitMs = 30000;

struct HostStart {
  // The command line after the program name, exactly as passed.
  std::wstring arguments = {};
  // The start-up calls of the stand-in application (ZANDREL_STANDIN_STARTUP);
  // nothing: the bundle's application file (which shows the main window).
  std::optional<std::wstring> startup_calls = {};
  // The bundle to start from; empty: BundleFolder().
  std::wstring bundle = {};
  // A file for the program's standard error; empty: none.
  std::wstring error_file = {};
};

class HostProcess {
 public:
  // Starts the program. Fails the current test when it cannot be started.
  explicit HostProcess(const HostStart& start);
  // Ends the program if it still runs (it is this test's own process).
  ~HostProcess();

  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  DWORD id() const { return id_; }

  // The exit code once the process has ended, nothing when it still runs
  // after `wait_ms`.
  std::optional<DWORD> WaitForExit(DWORD wait_ms = kWaitLimitMs);
  // Milliseconds from the start to the end the last WaitForExit saw.
  double LifetimeMs() const { return lifetime_ms_; }

  // What the stand-in engine reported so far (empty when it wrote nothing).
  std::string Report() const;
  // Waits until the report holds `line` as a whole line.
  bool WaitForReportLine(const std::string& line) const;

  // The process's main window (class "FLUTTER_RUNNER_WIN32_WINDOW"),
  // waited for; null when none appears.
  HWND WaitForMainWindow() const;

  // Makes the stand-in application send "channel method" on the main
  // window's engine; the StandinCallAnswer, 0 when it could not be sent.
  LRESULT Call(const std::string& channel_and_method) const;

  // Asks the main window to close, as its close box does.
  void CloseMainWindow() const;

 private:
  PROCESS_INFORMATION process_{};
  DWORD id_ = 0;
  std::wstring report_path_;
  LARGE_INTEGER started_{};
  double lifetime_ms_ = 0;
};

// The top-level windows of `class_name` that exist now, with their owning
// processes.
struct OwnedWindow {
  HWND window;
  DWORD process;
};
std::vector<OwnedWindow> TopLevelWindowsOfClass(const wchar_t* class_name);

// Polls `condition` until it holds or the wait limit passes.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const ULONGLONG end = GetTickCount64() + kWaitLimitMs;
  while (!condition()) {
    if (GetTickCount64() > end) return false;
    Sleep(10);
  }
  return true;
}

#endif  // ZANDREL_HOST_TESTS_SUPPORT_HOST_PROCESS_H_
