// Runs a command line as Windows programs run one (CreateProcessW with the
// whole line, as "Apps & features" runs an uninstall entry's
// UninstallString), waits for the started program and ends with its exit
// code. For the installer's tests and the demo: an argument that Wine's
// launcher would quote (such as NSIS's "_?=<folder with spaces>", which must
// come unquoted) reaches the program as written.
//
//   run_command_line.exe "<command line>"
//
// Exit status: the program's, or 255 (with one line on standard error) when
// it cannot be started, 254 on a bad argument.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  // The arguments as UTF-16, as the shell split them (the C runtime's
  // narrow argv would lose what the code page cannot hold).
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 254;
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: run_command_line.exe \"<command line>\"\n");
    return 254;
  }
  std::wstring line = argv[1];  // CreateProcessW may write into it.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(/*lpApplicationName=*/nullptr, line.data(),
                      /*lpProcessAttributes=*/nullptr,
                      /*lpThreadAttributes=*/nullptr,
                      /*bInheritHandles=*/FALSE, /*dwCreationFlags=*/0,
                      /*lpEnvironment=*/nullptr,
                      /*lpCurrentDirectory=*/nullptr, &startup, &process)) {
    (void)std::fprintf(stderr, "run_command_line: CreateProcessW failed (error %lu)\n",
                       GetLastError());
    return 255;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
