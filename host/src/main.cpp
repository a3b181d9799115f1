// zandrelnotes: one instance per logon runs the application in its main
// window until that window is destroyed; a second start brings the running
// window forward and ends.
#include <desktop_multi_window/desktop_multi_window_plugin.h>
#include <flutter/dart_project.h>
#include <objbase.h>
#include <windows.h>

#include <string>
#include <utility>

#include "command_line.h"
#include "debug_console.h"
#include "debug_log.h"
#include "flutter_window.h"
#include "sub_window.h"
#include "win32_window.h"

namespace {

// Lives in the logon's own namespace, so each signed-in user runs one.
constexpr wchar_t kSingleInstanceMutexName[] =
    L"ZandrelNotes_SingleInstance_Mutex";
constexpr wchar_t kMainWindowTitle[] = L"Zandrel Notes";
constexpr LogicalPoint kMainWindowOrigin{10, 10};
constexpr LogicalSize kMainWindowSize{1280, 720};

constexpr int kExitNormal = 0;
constexpr int kExitWindowNotCreated = 1;

// Brings the running instance's main window forward, restoring it first
// when minimised. A window that cannot be found (not made yet, or
// retitled) is left alone.
void ActivateRunningInstance() {
  HWND running = FindWindowW(kWindowClassName, kMainWindowTitle);
  if (running == nullptr) return;
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  SetForegroundWindow(running);
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous_instance,
                      wchar_t* command_line, int show_command) {
  // The command line is read again below, and the application shows the
  // window itself.
  (void)instance;
  (void)previous_instance;
  (void)command_line;
  (void)show_command;

  // Joins the console of a parent that has one, without reopening the
  // standard streams: what the program and the engine write to them reaches
  // only where the parent redirected them (a pipe or a file), and nowhere
  // when it did not, console or not. Under a debugger without a console
  // the program opens its own and points the streams at it. The "[C++] "
  // lines go to the debugger output either way.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
    OpenDebugConsole();
  }

  CoInitializeEx(/*pvReserved=*/nullptr, COINIT_APARTMENTTHREADED);

  // The handle of the first instance stays open until the process ends,
  // marking the instance as running for its whole life.
  HANDLE instance_mutex = CreateMutexW(/*lpMutexAttributes=*/nullptr,
                                       /*bInitialOwner=*/TRUE,
                                       kSingleInstanceMutexName);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instance_mutex);
    ActivateRunningInstance();
    CoUninitialize();
    return kExitNormal;
  }

  // Before any engine exists, so no sub-window can be missed.
  DesktopMultiWindowSetWindowCreatedCallback(&OnSubWindowCreated);
  LogDebugLine("[C++] SubWindow creation callback registered");

  flutter::DartProject project(L"data");
  project.set_dart_entrypoint_arguments(ReadCommandLineArguments());

  FlutterWindow window(project);
  if (!window.Create(kMainWindowTitle, kMainWindowOrigin, kMainWindowSize)) {
    return kExitWindowNotCreated;
  }
  window.SetQuitOnDestroy(true);

  MSG message;
  while (GetMessageW(&message, /*hWnd=*/nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  return kExitNormal;
}
