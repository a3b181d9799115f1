// The host's windows under Wine against bare windows of ours, measured in
// one process, interleaved; prints figures and ratios and asserts nothing.
//
//   tools/wine-run build/windows/bin/host_window_bench.exe [ROUNDS]
//
// ROUNDS (default 5), each with 10 of every kind, taking turns:
//   main-window cycle  a FlutterWindow made (hidden, engine started, plugins
//                      registered, channel opened) and destroyed with its
//                      object, against a bare window class registered, a
//                      hidden window of the same size made and destroyed,
//                      and the class unregistered (the host does all of
//                      that too); beside them the stand-in engine alone (a
//                      view controller made and destroyed)
//   sub-window open    the application opening a sub-window through the
//                      multi-window plugin (made, then shown) with the
//                      host's callback, against a bare top-level window of
//                      the same size made and shown; beside them the same
//                      open without the host's callback (the plugin and
//                      the stand-in engine alone). Sub-windows stay open.
#include <desktop_multi_window/desktop_multi_window_plugin.h>
#include <flutter/dart_project.h>
#include <flutter/flutter_view_controller.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "bench_clock.h"
#include "bench_stats.h"
#include "flutter_window.h"
#include "standin/control.h"
#include "sub_window.h"
#include "sub_window_client.h"

namespace {

constexpr int kPerRound = 10;
constexpr wchar_t kBareClass[] = L"ZANDREL_BARE_BENCH_WINDOW";

const flutter::DartProject& Bundle() {
  static const auto* project = new flutter::DartProject(L"data");
  return *project;
}

void Fail(const char* what) {
  (void)std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

bool RegisterBareClass() {
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(/*hInstance=*/nullptr, IDC_ARROW);
  window_class.lpszClassName = kBareClass;
  return RegisterClassW(&window_class) != 0;
}

HWND MakeBareWindow(int x, int y, int width, int height) {
  return CreateWindowExW(/*dwExStyle=*/0, kBareClass, L"bare window",
                         WS_OVERLAPPEDWINDOW, x, y, width, height,
                         /*hWndParent=*/nullptr, /*hMenu=*/nullptr,
                         GetModuleHandleW(nullptr), /*lpParam=*/nullptr);
}

void HostMainWindowCycle() {
  FlutterWindow window(Bundle());
  if (!window.Create(L"Zandrel Notes", {10, 10}, {1280, 720})) {
    Fail("the main window could not be made");
  }
  DispatchPendingMessages();
}

void EngineAloneCycle() {
  flutter::FlutterViewController controller(1280, 720, Bundle());
  if (controller.view() == nullptr) Fail("the engine did not start");
  DispatchPendingMessages();
}

void BareWindowCycle() {
  if (!RegisterBareClass()) Fail("the bare class could not be registered");
  HWND window = MakeBareWindow(10, 10, 1280, 720);
  if (window == nullptr) Fail("the bare window could not be made");
  DispatchPendingMessages();
  DestroyWindow(window);
  UnregisterClassW(kBareClass, GetModuleHandleW(nullptr));
}

struct Kind {
  std::function<void()> run;
  Samples samples;
};

// `rounds` rounds of kPerRound runs of every kind, the kinds taking turns
// run by run, after one unmeasured run of each.
void MeasureInterleaved(std::vector<Kind>& kinds, int rounds) {
  for (Kind& kind : kinds) kind.run();
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < kPerRound; ++i) {
      for (Kind& kind : kinds) {
        const double start = bench_clock::now_ms();
        kind.run();
        kind.samples.ms.push_back(bench_clock::now_ms() - start);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 5;

  std::vector<Kind> cycles = {
      {BareWindowCycle, {"bare window: register, make, destroy", {}}},
      {EngineAloneCycle, {"stand-in engine alone: controller made, ended", {}}},
      {HostMainWindowCycle, {"host main window: made and destroyed", {}}},
  };
  MeasureInterleaved(cycles, rounds);

  // The main window with its engine, on which the application opens
  // sub-windows.
  FlutterWindow main_window(Bundle());
  if (!main_window.Create(L"Zandrel Notes", {10, 10}, {1280, 720})) {
    Fail("the main window could not be made");
  }
  FlutterDesktopEngineRef main_engine = StandinEngineAt(0);
  if (!RegisterBareClass()) Fail("the bare class could not be registered");
  const auto open_sub_window = [main_engine](WindowCreatedCallback callback) {
    DesktopMultiWindowSetWindowCreatedCallback(callback);
    if (!OpenSubWindow(main_engine)) Fail("no sub-window opened");
    DispatchPendingMessages();
  };
  std::vector<Kind> opens = {
      {[] {
         HWND window = MakeBareWindow(100, 100, 800, 600);
         if (window == nullptr) Fail("the bare window could not be made");
         ShowWindow(window, SW_SHOW);
         DispatchPendingMessages();
       },
       {"bare window: made and shown", {}}},
      {[&] { open_sub_window(nullptr); },
       {"sub-window without the host's callback", {}}},
      {[&] { open_sub_window(&OnSubWindowCreated); },
       {"sub-window with the host's callback", {}}},
  };
  MeasureInterleaved(opens, rounds);
  DesktopMultiWindowSetWindowCreatedCallback(nullptr);

  std::printf("Host windows under Wine, %d rounds of %d, interleaved "
              "(median, range, ratio to the bare window):\n",
              rounds, kPerRound);
  PrintComparison("main-window cycle", cycles);
  PrintComparison("sub-window open", opens);
  return 0;
}
