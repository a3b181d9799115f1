// The host's start-up under Wine against bare programs of ours, started the
// same way in the same run, interleaved round by round; prints figures and
// ratios and asserts nothing.
//
//   tools/wine-run build/windows/bin/host_start_bench.exe [ROUNDS] [BUNDLE]
//
// ROUNDS (default 15) starts of each; BUNDLE (default ..\bundle beside this
// program's folder) holds zandrelnotes.exe.
//   first start   from CreateProcess until the main window is visible, the
//                 application showing it at once (ZANDREL_STANDIN_STARTUP
//                 "window_manager show"), against bare_window.exe, which
//                 registers a class and shows a window of the same size
//   second start  with a first instance running, from CreateProcess until
//                 the second instance has exited, against bare_mutex.exe,
//                 which only creates the same named mutex and exits
// Beside them the same bare programs bound to the host's DLLs at load time
// (bare_window_bound.exe, bare_mutex_bound.exe): what loading the engine
// and the plugins alone costs. Windows are looked for every
// millisecond, the same way for all.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_stats.h"

namespace {

constexpr DWORD kWaitLimitMs = 30000;

std::wstring FolderOfThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

struct Started {
  PROCESS_INFORMATION process{};
  double started_ms = 0;
};

// Starts `program`; exits the benchmark when it cannot.
Started Start(const std::wstring& program, const std::wstring& folder) {
  Started started;
  std::wstring command_line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  started.started_ms = bench_clock::now_ms();
  if (!CreateProcessW(program.c_str(), command_line.data(),
                      /*lpProcessAttributes=*/nullptr,
                      /*lpThreadAttributes=*/nullptr,
                      /*bInheritHandles=*/FALSE, /*dwCreationFlags=*/0,
                      /*lpEnvironment=*/nullptr, folder.c_str(), &startup,
                      &started.process)) {
    (void)std::fprintf(stderr, "cannot start %ls: error %lu\n", program.c_str(),
                       GetLastError());
    std::exit(1);
  }
  return started;
}

void Close(Started& started) {
  CloseHandle(started.process.hThread);
  CloseHandle(started.process.hProcess);
}

// The visible top-level window of `class_name` that `process` owns, once
// there is one; null after the wait limit.
HWND WaitForShownWindow(const wchar_t* class_name, DWORD process) {
  const double end = bench_clock::now_ms() + kWaitLimitMs;
  while (bench_clock::now_ms() < end) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, class_name, nullptr))) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == process && IsWindowVisible(window)) return window;
    }
    Sleep(1);
  }
  return nullptr;
}

// Milliseconds from the start of `program` until it shows its window of
// `class_name`; then closes that window and waits for the program's end.
double TimeToShownWindow(const std::wstring& program,
                         const std::wstring& folder,
                         const wchar_t* class_name) {
  Started started = Start(program, folder);
  HWND window = WaitForShownWindow(class_name, started.process.dwProcessId);
  const double shown_ms = bench_clock::now_ms();
  if (window == nullptr) {
    (void)std::fprintf(stderr, "%ls showed no window\n", program.c_str());
    TerminateProcess(started.process.hProcess, 1);
    std::exit(1);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  WaitForSingleObject(started.process.hProcess, kWaitLimitMs);
  Close(started);
  return shown_ms - started.started_ms;
}

// Milliseconds from the start of `program` until it has exited.
double TimeToExit(const std::wstring& program, const std::wstring& folder) {
  Started started = Start(program, folder);
  if (WaitForSingleObject(started.process.hProcess, kWaitLimitMs) !=
      WAIT_OBJECT_0) {
    (void)std::fprintf(stderr, "%ls did not exit\n", program.c_str());
    std::exit(1);
  }
  const double exited_ms = bench_clock::now_ms();
  Close(started);
  return exited_ms - started.started_ms;
}

// A program of one comparison: where it is and, for the first start, the
// class of the window it shows.
struct Program {
  std::wstring path;
  std::wstring folder;
  const wchar_t* window_class;
  Samples samples;
};

// One start of each before measuring, so the system's caches are warm for
// all; then `rounds` rounds, each starting every program once, in turn.
template <typename Measure>
void MeasureInterleaved(std::vector<Program>& programs, int rounds,
                        Measure measure) {
  for (Program& program : programs) measure(program);
  for (int round = 0; round < rounds; ++round) {
    for (Program& program : programs) {
      program.samples.ms.push_back(measure(program));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 15;
  const std::wstring bin = FolderOfThisProgram();
  std::wstring bundle = bin + L"\\..\\bundle";
  if (argc > 2) {
    const std::string given = argv[2];
    bundle.assign(given.begin(), given.end());
  }
  const std::wstring host = bundle + L"\\zandrelnotes.exe";
  constexpr wchar_t kHostClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
  constexpr wchar_t kBareClass[] = L"ZANDREL_BARE_BENCH_WINDOW";
  // The application shows its main window at once and does nothing else
  // (no agent endpoint).
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STARTUP", L"window_manager show");

  std::vector<Program> first_start = {
      {bin + L"\\bare_window.exe", bin, kBareClass,
       {"bare_window.exe, start to window shown", {}}},
      {bin + L"\\bare_window_bound.exe", bin, kBareClass,
       {"bare_window_bound.exe (the host's DLLs)", {}}},
      {host, bundle, kHostClass,
       {"zandrelnotes.exe, first start to window shown", {}}},
  };
  MeasureInterleaved(first_start, rounds, [](const Program& program) {
    return TimeToShownWindow(program.path, program.folder,
                             program.window_class);
  });

  // The first instance, running for the second starts.
  Started first = Start(host, bundle);
  HWND main_window = WaitForShownWindow(kHostClass, first.process.dwProcessId);
  if (main_window == nullptr) {
    (void)std::fprintf(stderr, "the first instance showed no window\n");
    return 1;
  }
  std::vector<Program> second_start = {
      {bin + L"\\bare_mutex.exe", bin, nullptr,
       {"bare_mutex.exe, start to exit", {}}},
      {bin + L"\\bare_mutex_bound.exe", bin, nullptr,
       {"bare_mutex_bound.exe (the host's DLLs)", {}}},
      {host, bundle, nullptr, {"zandrelnotes.exe, second start to exit", {}}},
  };
  MeasureInterleaved(second_start, rounds, [](const Program& program) {
    return TimeToExit(program.path, program.folder);
  });
  PostMessageW(main_window, WM_CLOSE, 0, 0);
  WaitForSingleObject(first.process.hProcess, kWaitLimitMs);
  Close(first);

  std::printf("Start-up under Wine, %d rounds, interleaved (median, range, "
              "ratio to the bare program):\n",
              rounds);
  PrintComparison("first start", first_start);
  PrintComparison("second start", second_start);
  return 0;
}
