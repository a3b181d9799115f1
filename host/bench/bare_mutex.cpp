// The floor of the host's second start: a program that only creates the
// host's single-instance mutex and exits (the running host holds it, so it
// finds it there and closes its handle). Started by host_start_bench.
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  HANDLE mutex = CreateMutexW(/*lpMutexAttributes=*/nullptr,
                              /*bInitialOwner=*/TRUE,
                              L"ZandrelNotes_SingleInstance_Mutex");
  if (GetLastError() == ERROR_ALREADY_EXISTS) CloseHandle(mutex);
  return 0;
}
