// Opens the host's debug console in a process that has no console, as the
// host does when a debugger starts it without one, then writes what became
// of its streams to the file named by its one argument (standard output is
// the new console's by then).
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "debug_console.h"
#include "standin/control.h"

namespace {

// The streams are reopened for writing only, and a console's mode can be
// read only through a handle that may read: so the kind of file tells.
const char* StreamKind(FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return GetFileType(handle) == FILE_TYPE_CHAR ? "console" : "not a console";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FreeConsole();
  const int resyncs = StandinResyncCount();
  OpenDebugConsole();
  std::printf("written to the console\n");
  (void)std::fflush(stdout);

  FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 3;
  (void)std::fprintf(report, "stdout %s\nstderr %s\nresyncs %d\n", StreamKind(stdout),
                     StreamKind(stderr), StandinResyncCount() - resyncs);
  (void)std::fclose(report);
  return 0;
}
