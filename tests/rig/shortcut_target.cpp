// Reads a Windows shortcut (.lnk) the way the shell does when a user
// starts it, for the installer's tests and the demo: they start the
// program the Start-menu shortcut names.
//
//   shortcut_target.exe <shortcut.lnk>
//
// Writes two lines in UTF-8: the target's path, then its working folder.
// Exit status 0, or 1 (with one line on standard error) when the shortcut
// cannot be read, 2 on a bad argument.
#include <windows.h>
#include <shellapi.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0,
                                 /*lpDefaultChar=*/nullptr,
                                 /*lpUsedDefaultChar=*/nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr,
                      nullptr);
  return out;
}

int Fail(const char* what, HRESULT result) {
  (void)std::fprintf(stderr, "shortcut_target: %s failed (HRESULT 0x%08lx)\n", what,
                     static_cast<unsigned long>(result));
  return 1;
}

}  // namespace

int main() {
  // The arguments as UTF-16, as the shell split them (the C runtime's
  // narrow argv would lose what the code page cannot hold).
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: shortcut_target.exe <shortcut.lnk>\n");
    return 2;
  }
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) return Fail("CoInitializeEx", result);
  int status = 0;
  IShellLinkW* link = nullptr;
  result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IShellLinkW, reinterpret_cast<void**>(&link));
  if (FAILED(result)) {
    status = Fail("CoCreateInstance(ShellLink)", result);
  } else {
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile,
                                  reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) result = file->Load(argv[1], STGM_READ);
    wchar_t target[MAX_PATH] = L"";
    wchar_t folder[MAX_PATH] = L"";
    if (FAILED(result)) {
      status = Fail("loading the shortcut", result);
    } else if (FAILED(result = link->GetPath(target, MAX_PATH, nullptr,
                                             SLGP_RAWPATH))) {
      status = Fail("GetPath", result);
    } else if (FAILED(result = link->GetWorkingDirectory(folder, MAX_PATH))) {
      status = Fail("GetWorkingDirectory", result);
    } else {
      std::printf("%s\n%s\n", Utf8(target).c_str(), Utf8(folder).c_str());
    }
    if (file) file->Release();
    link->Release();
  }
  CoUninitialize();
  return status;
}
