// Keeps the Wine prefix's desktop open for the test rig (tools/wine-env.sh
// starts it detached, with no output).
//
// Wine starts the desktop's manager (explorer.exe /desktop) on demand from
// the first program that needs the desktop, handing it that program's
// standard error; the manager then lives until one second after the last
// program on the desktop has gone. Started from a test, it keeps the test's
// output pipe open, so CTest waits on a test that has long finished, until
// its time-out. This program is the first one on the desktop instead, and
// stays until no other Windows program of the prefix has run for a minute,
// as the rig's Wine server does (tools/wine-stop ends both).
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr DWORD kPollMs = 2000;
constexpr DWORD kIdleMs = 60000;

// Wine's own service processes and the desktop's manager run for as long as
// the server does; they are not programs of ours.
bool is_wine_service(const wchar_t* exe) {
  static const wchar_t* const kServices[] = {
      L"services.exe", L"winedevice.exe", L"plugplay.exe", L"svchost.exe",
      L"rpcss.exe",    L"explorer.exe",   L"conhost.exe",  L"wineboot.exe"};
  for (const wchar_t* name : kServices) {
    if (_wcsicmp(exe, name) == 0) return true;
  }
  return false;
}

bool other_programs_running() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;  // unknown: stay
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    found = entry.th32ProcessID != GetCurrentProcessId() && !is_wine_service(entry.szExeFile);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

int main() {
  // Asking for the desktop window starts its manager from here, with this
  // process's (empty) standard handles.
  if (GetDesktopWindow() == nullptr) return 1;
  std::puts("ready");
  (void)std::fflush(stdout);
  DWORD idle = 0;
  while (idle < kIdleMs) {
    Sleep(kPollMs);
    idle = other_programs_running() ? 0 : idle + kPollMs;
  }
  return 0;
}
