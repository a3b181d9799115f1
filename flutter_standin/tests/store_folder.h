// A secure-store folder of the test's own, in the build tree beside the
// test executable, chosen for the secure-storage plugin through
// ZANDREL_STANDIN_STORE_DIR while it lives, and removed with its files
// afterwards.
#ifndef FLUTTER_STANDIN_TESTS_STORE_FOLDER_H_
#define FLUTTER_STANDIN_TESTS_STORE_FOLDER_H_

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace standin_test {

class StoreFolder {
 public:
  explicit StoreFolder(const std::wstring& name = L"store") {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring own(exe, n);
    own = own.substr(0, own.find_last_of(L'\\'));
    path_ = own + L"\\test-state-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + name;
    SetEnvironmentVariableW(L"ZANDREL_STANDIN_STORE_DIR", path_.c_str());
  }
  ~StoreFolder() {
    SetEnvironmentVariableW(L"ZANDREL_STANDIN_STORE_DIR", nullptr);
    for (const std::wstring& file : Files()) {
      DeleteFileW((path_ + L"\\" + file).c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }

  const std::wstring& path() const { return path_; }
  std::wstring file() const { return path_ + L"\\flutter_secure_storage.dat"; }

  // The names of the files in the folder.
  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  std::string ReadFile() const {
    std::ifstream in(file().c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

  void WriteFile(const std::string& bytes) const {
    CreateDirectoryW(path_.c_str(), nullptr);
    std::ofstream(file().c_str(), std::ios::binary) << bytes;
  }

 private:
  std::wstring path_;
};

}  // namespace standin_test

#endif  // FLUTTER_STANDIN_TESTS_STORE_FOLDER_H_
