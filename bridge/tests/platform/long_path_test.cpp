#include "platform/long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace zandrel::platform {
namespace {

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(OpenablePath, UsesTheExtendedFormOnlyPastTheClassicLimit) {
  wchar_t current[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, current);
  std::wstring here(current, n);
  // Only a drive's root already ends in a backslash; elsewhere one is needed before the name.
  if (!here.ends_with(L"\\")) here += L"\\";

  const std::wstring name(MAX_PATH, L'n');  // one component past the limit by itself
  const std::wstring short_path = L"C:\\Users\\ana\\store.dat";
  // 3 + 256 = 259 characters, which with the terminating null just fill MAX_PATH's 260.
  const std::wstring just_short = L"C:\\" + std::wstring(MAX_PATH - 4, L's');
  struct Case {
    std::wstring path;
    std::wstring openable;
  };
  const Case cases[] = {
      {short_path, short_path},
      {just_short, just_short},  // MAX_PATH - 1 characters
      {L"C:\\" + name, L"\\\\?\\C:\\" + name},
      {L"C:/dir/../" + name, L"\\\\?\\C:\\" + name},  // normalised before the prefix
      {L"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + name},
      {L"\\\\?\\C:\\" + name, L"\\\\?\\C:\\" + name},
      {name, L"\\\\?\\" + here + name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.path.substr(0, 40)) + "... (" + std::to_string(c.path.size()) + ")");
    EXPECT_EQ(narrow(openable_path(c.path)), narrow(c.openable));
  }
}

}  // namespace
}  // namespace zandrel::platform
