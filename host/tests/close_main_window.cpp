// Asks the main window of a running zandrelnotes.exe to close, as its close
// box does, for whole-program tests and scripts that drive the program from
// outside Windows (Node, the shell). They know the process by the id the
// stand-in application reports ("agent-api <port> process <id>").
//
//   close_main_window.exe <process id>
//
// Exit status 0 when the window was asked to close, 1 when that process has
// no main window, 2 on a bad argument.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t kMainWindowClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK MatchMainWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  wchar_t name[64];
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && GetClassNameW(window, name, 64) > 0 &&
      wcscmp(name, kMainWindowClass) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long process = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
  if (process == 0 || end == nullptr || *end != '\0') {
    (void)std::fprintf(stderr, "usage: close_main_window.exe <process id>\n");
    return 2;
  }
  Search search{static_cast<DWORD>(process), nullptr};
  EnumWindows(&MatchMainWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    (void)std::fprintf(stderr, "close_main_window: process %lu has no main window\n",
                       process);
    return 1;
  }
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  return 0;
}
