/*
 * Splits the process's command line and converts the arguments to UTF-8, first asking for the
 * size, then filling a string of that size.
 */
#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

std::vector<std::string> ReadCommandLineArguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return {};

  std::vector<std::string> converted;
  // The first entry is the program itself.
  for (int i = 1; i < count; ++i) {
    converted.push_back(Utf16ToUtf8(arguments[i]));
  }
  // One block holds the array and its strings, so this must follow the last conversion.
  LocalFree(arguments);
  return converted;
}

std::string Utf16ToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};

  // The answer counts the terminating NUL.
  const int with_nul = WideCharToMultiByte(
      CP_UTF8, WC_ERR_INVALID_CHARS, text, /*cchWideChar=*/-1,
      /*lpMultiByteStr=*/nullptr, /*cbMultiByte=*/0,
      /*lpDefaultChar=*/nullptr, /*lpUsedDefaultChar=*/nullptr);
  // L"abc" gives 4 and length 3, empty text 1 and 0; failure gives 0, hence the test of
  // `with_nul`.
  const int length = with_nul - 1;
  if (with_nul == 0 || length == 0) return {};

  std::string converted(length, '\0');
  const int written = WideCharToMultiByte(
      CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)),
      converted.data(), length, /*lpDefaultChar=*/nullptr,
      /*lpUsedDefaultChar=*/nullptr);
  if (written == 0) return {};
  return converted;
}
