// The operating-system side of reading the application's secure store:
// where the current user's roaming application data lives, reading a file
// whole while the application may rewrite it, and undoing the user's data
// protection (DPAPI). Only Windows has the store: elsewhere
// has_secure_store() is false, no roaming folder is found, and reading and
// decrypting fail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace zandrel::platform {

// Whether this system has the user's data protection the store relies on.
bool has_secure_store();

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not
// drop, so that no secret outlives the buffer that held it.
void clear_secret(void* data, size_t size);

// Bytes that may hold a secret: cleared before their memory is released.
// Move-only; the memory is allocated once at its final size, so no stale
// copy is left behind by growth.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size) : data_(size ? new char[size]() : nullptr), size_(size) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  ~SecretBytes() { release(); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void release() {
    if (data_ != nullptr) {
      clear_secret(data_, size_);
      delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
};

// A file path as the system opens it (UTF-16 on Windows), with its UTF-8
// form for messages, where an unpaired surrogate shows as U+FFFD. Keeping
// the system's own form means a folder the system names is opened exactly as
// named, even when its name is not valid Unicode.
struct StorePath {
  std::wstring native;
  std::string display;
};

// The path that the UTF-8 text `utf8` names, unchanged: not trimmed,
// completed or resolved (a relative path is resolved against the current
// folder when the file is opened).
StorePath store_path_from_utf8(std::string_view utf8);

// Appends `name` (ASCII) as a further path component, after a backslash
// unless the path already ends in a backslash or a slash.
inline void append_path_component(StorePath& path, std::string_view name) {
  if (path.native.empty() || (path.native.back() != L'\\' && path.native.back() != L'/')) {
    path.native.push_back(L'\\');
    path.display.push_back('\\');
  }
  for (char c : name) path.native.push_back(static_cast<wchar_t>(c));
  path.display.append(name);
}

// The current user's roaming application-data folder, or nothing when the
// system cannot name it.
std::optional<StorePath> roaming_app_data_folder();

// Reads the whole file at `path`, whatever its size, sharing it for reading,
// writing and deletion so that the application may rewrite or replace it
// meanwhile. On failure the error is the system's text for the failure,
// "{system message} (os error {code})".
Result<SecretBytes> read_whole_file(const StorePath& path);

// Undoes the current user's data protection of `blob` (no extra entropy, no
// prompt). Fails with "CryptUnprotectData failed (LastError={code})" or
// "CryptUnprotectData returned null buffer". The plaintext never stays in
// memory the bridge does not own and clear.
Result<SecretBytes> unprotect(std::string_view blob);

}  // namespace zandrel::platform
