/*
 * Starts the bundled program with a prepared environment, then observes and drives it from outside
 * through its report file, its windows and window messages. The constructor picks the report path,
 * passes it on in the environment block and keeps the process handle; the waiting methods poll
 * against one shared time limit. Call and CloseMainWindow first look up the main window, so they
 * can be used right after the start. The destructor ends what still runs and deletes the report.
 */
#include "host_process.h"

#include <gtest/gtest.h>
#include <standin/control.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

constexpr wchar_t kMainWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // Cuts at the last separator of either kind: C:\t\bin\a.exe gives C:\t\bin, from which
  // BundleFolder makes C:\t\bin\..\bundle.
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// A report file of its own for every started process.
std::wstring NewReportPath() {
  static int started = 0;
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + L"zandrelnotes_report_" +
                      std::to_wstring(GetCurrentProcessId()) + L"_" +
                      std::to_wstring(++started) + L".txt";
  // Process ids are reused, so an earlier run may have left a file of this name; its lines would
  // satisfy WaitForReportLine too early.
  DeleteFileW(path.c_str());
  return path;
}

// The secure store of the started programs: one folder per test process.
std::wstring StoreFolder() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring path = std::wstring(folder) + L"zandrelnotes_store_" +
                      std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

// This process's environment with the stand-in settings replaced, as a
// sorted environment block.
std::wstring EnvironmentBlock(const HostStart& start,
                              const std::wstring& report_path) {
  std::vector<std::wstring> entries;
  wchar_t* strings = GetEnvironmentStringsW();
  // The strings lie one after another, each with its own NUL, and an empty one ends the list.
  for (const wchar_t* entry = strings; *entry != L'\0';
       entry += wcslen(entry) + 1) {
    std::wstring text(entry);
    // Inherited settings are dropped, not just overridden, so one that HostStart leaves unset,
    // such as the start-up calls, cannot leak in from the test's own environment.
    if (text.rfind(L"ZANDREL_STANDIN_", 0) != 0) entries.push_back(text);
  }
  FreeEnvironmentStringsW(strings);
  entries.push_back(L"ZANDREL_STANDIN_REPORT=" + report_path);
  // The shipped application serves its agent API: on a port of its own,
  // not the user's 9721, with its token in a store of the test's, not the
  // prefix user's.
  entries.push_back(L"ZANDREL_STANDIN_AGENT_PORT=0");
  entries.push_back(L"ZANDREL_STANDIN_STORE_DIR=" + StoreFolder());
  if (start.startup_calls) {
    entries.push_back(L"ZANDREL_STANDIN_STARTUP=" + *start.startup_calls);
  }
  std::sort(entries.begin(), entries.end());
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  // A second NUL ends the block: A=1 and B=2 become A=1, NUL, B=2, NUL, NUL.
  block.push_back(L'\0');
  return block;
}

double MillisecondsSince(LARGE_INTEGER start) {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  // Multiplying in floating point keeps fractions: 25,000 ticks at 10,000,000 per second give 2.5
  // ms.
  return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

}  // namespace

std::wstring BundleFolder() { return ExecutableFolder() + L"\\..\\bundle"; }

HostProcess::HostProcess(const HostStart& start)
    : report_path_(NewReportPath()) {
  const std::wstring bundle = start.bundle.empty() ? BundleFolder()
                                                   : start.bundle;
  const std::wstring program = bundle + L"\\zandrelnotes.exe";
  // The quotes keep a bundle path with spaces together as the first argument.
  std::wstring command_line = L"\"" + program + L"\"";
  if (!start.arguments.empty()) command_line += L" " + start.arguments;
  std::wstring environment = EnvironmentBlock(start, report_path_);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  HANDLE error_file = INVALID_HANDLE_VALUE;
  if (!start.error_file.empty()) {
    // The TRUE makes the file handle inheritable; without it the child could not write through the
    // handle named in the start-up data.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    error_file = CreateFileW(start.error_file.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // Standard output shares the file, so both streams end up there.
    startup.hStdOutput = error_file;
    startup.hStdError = error_file;
  }
  // Taken before CreateProcessW, so the lifetime includes the creation of the process.
  QueryPerformanceCounter(&started_);
  // CreateProcessW may write into the command line, so it gets the buffer of a local string and
  // not a constant.
  const BOOL created = CreateProcessW(
      program.c_str(), command_line.data(), /*lpProcessAttributes=*/nullptr,
      /*lpThreadAttributes=*/nullptr,
      /*bInheritHandles=*/error_file != INVALID_HANDLE_VALUE,
      CREATE_UNICODE_ENVIRONMENT, environment.data(),
      /*lpCurrentDirectory=*/nullptr, &startup, &process_);
  // A started child holds its own inherited handle, so the test's copy is no longer needed.
  if (error_file != INVALID_HANDLE_VALUE) CloseHandle(error_file);
  if (!created) {
    ADD_FAILURE() << "zandrelnotes.exe did not start, error "
                  << GetLastError();
    return;
  }
  CloseHandle(process_.hThread);
  process_.hThread = nullptr;
  id_ = process_.dwProcessId;
}

HostProcess::~HostProcess() {
  // Null means that the start failed, so there is no process to end.
  if (process_.hProcess == nullptr) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 99);
    // TerminateProcess only begins the ending. Waiting lets the system close the process's files,
    // so that the report can be deleted below.
    WaitForSingleObject(process_.hProcess, kWaitLimitMs);
  }
  CloseHandle(process_.hProcess);
  DeleteFileW(report_path_.c_str());
}

std::optional<DWORD> HostProcess::WaitForExit(DWORD wait_ms) {
  if (process_.hProcess == nullptr ||
      WaitForSingleObject(process_.hProcess, wait_ms) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  // Read when the wait returns, so the figure is close to the true lifetime only if the caller was
  // already waiting when the process ended. A wait that times out leaves the previous value.
  lifetime_ms_ = MillisecondsSince(started_);
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

std::string HostProcess::Report() const {
  std::ifstream file(report_path_.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>());
}

bool HostProcess::WaitForReportLine(const std::string& line) const {
  // Each poll reads the whole file again, since the process may have added lines. A file that does
  // not exist yet reads as empty and just means another poll.
  return WaitUntil([&] {
    std::istringstream lines(Report());
    std::string each;
    while (std::getline(lines, each)) {
      if (each == line) return true;
    }
    return false;
  });
}

HWND HostProcess::WaitForMainWindow() const {
  HWND found = nullptr;
  WaitUntil([&] {
    for (const OwnedWindow& owned : TopLevelWindowsOfClass(kMainWindowClass)) {
      // Other running copies of the program have windows of the same class; the process id picks
      // out this one's.
      if (owned.process == id_) found = owned.window;
    }
    return found != nullptr;
  });
  return found;
}

LRESULT HostProcess::Call(const std::string& channel_and_method) const {
  HWND main_window = WaitForMainWindow();
  // The message goes to the main window's topmost child, not to the main window itself.
  HWND view = main_window != nullptr ? GetWindow(main_window, GW_CHILD)
                                     : nullptr;
  if (view == nullptr) return 0;
  COPYDATASTRUCT data = {};
  data.dwData = kStandinCopyDataCall;
  // The length travels with the data, so no terminating NUL is sent: "zandrel/window_native
  // minimize" goes out as 30 bytes.
  data.cbData = static_cast<DWORD>(channel_and_method.size());
  data.lpData = const_cast<char*>(channel_and_method.data());
  DWORD_PTR answer = 0;
  // The time limit keeps a hung program from blocking the test. It comes on top of the wait for
  // the window, so a call can take about twice kWaitLimitMs.
  if (!SendMessageTimeoutW(view, WM_COPYDATA, /*wParam=*/0,
                           reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                           kWaitLimitMs, &answer)) {
    return 0;
  }
  return static_cast<LRESULT>(answer);
}

void HostProcess::CloseMainWindow() const {
  HWND main_window = WaitForMainWindow();
  // Posted, not sent: this returns before the window has handled the request, so follow it with
  // WaitForExit to see the result.
  if (main_window != nullptr) PostMessageW(main_window, WM_CLOSE, 0, 0);
}

std::vector<OwnedWindow> TopLevelWindowsOfClass(const wchar_t* class_name) {
  struct Search {
    const wchar_t* class_name;
    std::vector<OwnedWindow> found;
  } search{class_name, {}};
  // The callback must be a plain function, so the lambda captures nothing and reaches the search
  // through the LPARAM. EnumWindows finishes before it returns, so a local object is enough.
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        wchar_t name[256];
        if (GetClassNameW(window, name, 256) > 0 &&
            wcscmp(name, search->class_name) == 0) {
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          search->found.push_back({window, process});
        }
        // TRUE goes on to the next window; FALSE would stop at the first match.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}
