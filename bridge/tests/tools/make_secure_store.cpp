// make_secure_store: writes the application's secure store for the current
// Windows user from the plaintext read on standard input.
//
//   make_secure_store <store path>  < plaintext
//
// The file holds exactly what CryptProtectData returns for the plaintext,
// protected for the current user without extra entropy: no header, no
// length, no trailer. That is the whole store format; any writer of a store
// for the bridge must produce the same. Tests make their stores with it at
// run time. The plaintext is taken from standard input rather than the
// command line, where other processes could read it, and is cleared after
// use. Exit status 0 on success; 1 with one line on standard error otherwise.
#include <windows.h>
#include <dpapi.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int fail(const char* what, DWORD code) {
  (void)std::fprintf(stderr, "make_secure_store: %s failed (error %lu)\n", what,
                     static_cast<unsigned long>(code));
  return 1;
}

// Every byte of standard input, unchanged (no text-mode translation).
bool read_all_input(std::vector<char>& out) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(input, chunk, sizeof chunk, &got, /*lpOverlapped=*/nullptr)) {
      // A writer that closed its end of the pipe has simply finished.
      return GetLastError() == ERROR_BROKEN_PIPE;
    }
    if (got == 0) return true;
    out.insert(out.end(), chunk, chunk + got);
  }
}

int write_store(const wchar_t* path, std::vector<char>& plaintext) {
  // DPAPI refuses a null pointer even for zero bytes, and an empty
  // plaintext is a store like any other.
  char nothing = 0;
  BYTE* bytes = reinterpret_cast<BYTE*>(plaintext.empty() ? &nothing : plaintext.data());
  DATA_BLOB in{static_cast<DWORD>(plaintext.size()), bytes};
  DATA_BLOB out{0, nullptr};
  BOOL ok = CryptProtectData(&in, /*szDataDescr=*/nullptr, /*pOptionalEntropy=*/nullptr,
                             /*pvReserved=*/nullptr, /*pPromptStruct=*/nullptr, /*dwFlags=*/0,
                             &out);
  if (!ok) return fail("CryptProtectData", GetLastError());

  HANDLE file = CreateFileW(path, GENERIC_WRITE, /*dwShareMode=*/0,
                            /*lpSecurityAttributes=*/nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, /*hTemplateFile=*/nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    LocalFree(out.pbData);
    return fail("CreateFileW", code);
  }
  DWORD written = 0;
  BOOL wrote = WriteFile(file, out.pbData, out.cbData, &written, /*lpOverlapped=*/nullptr);
  DWORD code = GetLastError();
  CloseHandle(file);
  LocalFree(out.pbData);
  if (!wrote || written != out.cbData) return fail("WriteFile", code);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 2) {
    (void)std::fprintf(stderr, "usage: make_secure_store <store path>  (plaintext on standard input)\n");
    return 1;
  }
  std::vector<char> plaintext;
  int status = read_all_input(plaintext) ? write_store(argv[1], plaintext)
                                         : fail("reading standard input", GetLastError());
  SecureZeroMemory(plaintext.data(), plaintext.size());
  LocalFree(argv);
  return status;
}
