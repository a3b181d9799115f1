/*
 * Asks the system for the absolute path's size, then its text, and prefixes that; either call
 * failing returns the input.
 */
#include "platform/long_path.h"

#include <windows.h>

namespace zandrel::platform {

std::wstring openable_path(const std::wstring& path) {
  if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\")) return path;
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD written = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // A count of `size` or more means the path outgrew the buffer between the calls.
  if (written == 0 || written >= size) return path;
  full.resize(written);
  if (full.starts_with(L"\\\\?\\")) return full;
  // \\server\share\f becomes \\?\UNC\server\share\f, losing its own two backslashes.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace zandrel::platform
