/*
 * Loads and saves the store whole, as one encrypted JSON object, so changing one entry means
 * loading, editing and saving the full set. A load reads the file, decrypts it and parses the
 * text; a save serializes, encrypts, writes a temporary file and moves it over the old one. The
 * helpers report failures as Results, and the two public functions put the store's path in front
 * of them. No state is kept here between calls.
 */
#include "secure_store_file.h"

#include <windows.h>

#include <dpapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "windows_error.h"

namespace standin_store {
namespace {

// How long a write waits for readers of the old file: 50 x 20 ms.
constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplacePauseMs = 20;

using standin::Done;
using standin::Failure;
using standin::Result;
using standin::Status;
using standin::ToUtf8;
using standin::WindowsError;

// CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null, and unique_ptr runs its
// deleter for any non-null pointer, so that value has to be filtered out here.
struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

// Frees what DPAPI allocated, and wipes it first: it is the plaintext of
// the user's secrets.
struct DpapiBuffer {
  // Starts null so that a failed DPAPI call leaves the destructor nothing to free.
  DATA_BLOB blob = {0, nullptr};
  ~DpapiBuffer() {
    if (blob.pbData != nullptr) {
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
};

// Overwrites the characters in place and keeps the length. SecureZeroMemory is used because a
// plain memset of a string that is not read again may be optimized away.
void Wipe(std::string& secret) {
  SecureZeroMemory(secret.data(), secret.size());
}

// Unset and empty variables both give an empty string. The first call's size counts the
// terminating null and the second's does not, so the resize trims it: for "C:\t" the sizes are 5,
// then 4.
std::wstring Environment(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::wstring();
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(size);
  return value;
}

// Adds a separator only where one is missing: "C:\a" and "C:\a\" both lead to "C:\a\name". An
// empty folder gives the bare name.
std::wstring Join(std::wstring folder, const wchar_t* name) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') {
    folder += L'\\';
  }
  return folder + name;
}

// "C:\a\b.dat" gives "C:\a". A bare file name gives an empty string, which SaveStore takes as no
// folder to create.
std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The file's bytes; nothing when neither the file nor its folder exists.
Result<std::optional<std::string>> ReadWholeFile(const std::wstring& path) {
  // Sharing read, write and delete keeps this read from refusing another process that opens the
  // file meanwhile.
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE |
                                    FILE_SHARE_DELETE,
                                /*lpSecurityAttributes=*/nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                /*hTemplateFile=*/nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // A missing folder counts like a missing file, since the folder may not exist before the first
    // save.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    return WindowsError("opening", code);
  }
  std::string bytes;
  char chunk[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof(chunk), &got,
                  /*lpOverlapped=*/nullptr)) {
      return WindowsError("reading", GetLastError());
    }
    // A successful read of zero bytes marks the end of the file. An empty file therefore yields a
    // present but empty string, unlike a missing one, and goes on to decryption.
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  return std::optional<std::string>(std::move(bytes));
}

Result<std::string> Unprotect(const std::string& bytes) {
  DATA_BLOB in = {static_cast<DWORD>(bytes.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  DpapiBuffer out;
  // The null entropy has to match Protect; changing it on one side makes existing stores
  // unreadable. With UI forbidden, the call fails where it would otherwise prompt.
  if (!CryptUnprotectData(&in, /*ppszDataDescr=*/nullptr,
                          /*pOptionalEntropy=*/nullptr,
                          /*pvReserved=*/nullptr, /*pPromptStruct=*/nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
    return WindowsError("decrypting", GetLastError());
  }
  // Copied out before the destructor of the DPAPI buffer wipes and frees it.
  return std::string(reinterpret_cast<const char*>(out.blob.pbData),
                     out.blob.cbData);
}

Result<std::string> Protect(const std::string& plaintext) {
  DATA_BLOB in = {static_cast<DWORD>(plaintext.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(plaintext.data()))};
  DpapiBuffer out;
  if (!CryptProtectData(&in, /*szDataDescr=*/nullptr,
                        /*pOptionalEntropy=*/nullptr, /*pvReserved=*/nullptr,
                        /*pPromptStruct=*/nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out.blob)) {
    return WindowsError("encrypting", GetLastError());
  }
  return std::string(reinterpret_cast<const char*>(out.blob.pbData),
                     out.blob.cbData);
}

Status WriteNewFile(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS truncates a leftover file of the same name; share mode 0 keeps others out while
  // it is written.
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                /*dwShareMode=*/0,
                                /*lpSecurityAttributes=*/nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL,
                                /*hTemplateFile=*/nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    return WindowsError("creating", GetLastError());
  }
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                 &written, /*lpOverlapped=*/nullptr) ||
      written != bytes.size()) {
    return WindowsError("writing", GetLastError());
  }
  // Flushed before SaveStore moves the file, so the store's name is not given to content that is
  // still only in the cache.
  if (!FlushFileBuffers(file.get())) {
    return WindowsError("flushing", GetLastError());
  }
  return Done{};
}

}  // namespace

Result<std::wstring> StorePath() {
  std::wstring chosen = Environment(kStoreDirVariable);
  if (!chosen.empty()) return Join(chosen, kStoreFileName);
  PWSTR roaming = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, /*dwFlags=*/0,
                                        /*hToken=*/nullptr, &roaming);
  std::wstring folder = SUCCEEDED(result) ? std::wstring(roaming) : L"";
  // Freed on success and failure alike, after the path has been copied into the string above.
  CoTaskMemFree(roaming);
  if (FAILED(result)) {
    return WindowsError("cannot resolve the roaming application-data folder",
                        static_cast<DWORD>(result));
  }
  return Join(Join(Join(folder, L"Kestavon LLC"), L"Zandrel Notes"),
              kStoreFileName);
}

Result<boost::json::object> LoadStore(const std::wstring& path) {
  const std::string context = "store " + ToUtf8(path);
  Result<std::optional<std::string>> bytes = ReadWholeFile(path);
  if (!bytes.ok()) return bytes.Wrap(context);
  if (!bytes.value()) return boost::json::object();
  Result<std::string> plaintext = Unprotect(*bytes.value());
  if (!plaintext.ok()) return plaintext.Wrap(context);
  boost::system::error_code error;
  boost::json::value parsed = boost::json::parse(plaintext.value(), error);
  // Wiped before the error is looked at, so the failing returns below are covered too. The parsed
  // value holds its own copies of the strings.
  Wipe(plaintext.value());
  if (error) {
    return Failure{context + ": the plaintext is not JSON (" +
                   error.message() + ")"};
  }
  // Valid JSON such as [1] parses but is refused here.
  if (!parsed.is_object()) {
    return Failure{context + ": the plaintext is not a JSON object"};
  }
  return std::move(parsed.as_object());
}

Status SaveStore(const std::wstring& path, const boost::json::object& entries) {
  const std::string context = "store " + ToUtf8(path);
  std::wstring folder = FolderOf(path);
  if (!folder.empty()) {
    // Creates all missing levels and returns the error code directly. The "exists" codes are the
    // normal result once the folder is there.
    int made = SHCreateDirectoryExW(/*hwnd=*/nullptr, folder.c_str(),
                                    /*psa=*/nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS &&
        made != ERROR_FILE_EXISTS) {
      return WindowsError(context + ": creating its folder",
                          static_cast<DWORD>(made));
    }
  }
  std::string plaintext = boost::json::serialize(entries);
  Result<std::string> blob = Protect(plaintext);
  Wipe(plaintext);
  if (!blob.ok()) return blob.Wrap(context);

  // One temporary name per process: two writers never share one.
  std::wstring temporary =
      path + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  // Process 1234 writes "flutter_secure_storage.dat.1234.tmp" beside the store; being in the same
  // folder, it can be moved by a rename. The file is closed when this call returns, which the move
  // needs because it was opened unshared.
  Status written = WriteNewFile(temporary, blob.value());
  if (!written.ok()) {
    DeleteFileW(temporary.c_str());
    return written.Wrap(context + ": temporary file");
  }
  // A reader that has the old file open (the bridge reads it whole and
  // closes it at once) keeps it from being replaced for that moment.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(temporary.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Done{};
    }
    DWORD code = GetLastError();
    bool held = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
    // Only the two codes an open reader can cause are retried; others fail at once.
    if (!held || attempt == kReplaceAttempts) {
      Failure failure = WindowsError(context + ": replacing", code);
      DeleteFileW(temporary.c_str());
      return failure;
    }
    // The 50th failure returns above, so there are at most 49 pauses, about 980 ms.
    Sleep(kReplacePauseMs);
  }
}

}  // namespace standin_store
