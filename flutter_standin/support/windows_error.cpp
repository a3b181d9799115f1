/*
 * Turns Windows error codes into one-line failures and converts text between UTF-16 and UTF-8. The
 * system's wide message passes through the UTF-8 converter on its way into a failure. Both
 * converters call the API twice, first to measure and then to fill.
 */
#include "windows_error.h"

#include <iterator>

namespace standin {

Failure WindowsError(const std::string& context, DWORD code) {
  wchar_t buffer[512];
  // Inserts such as %1 stay as they are, since no arguments are passed. A length of 0 leaves just
  // the number.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      /*lpSource=*/nullptr, code, /*dwLanguageId=*/0, buffer,
      static_cast<DWORD>(std::size(buffer)), /*Arguments=*/nullptr);
  std::wstring text(buffer, length);
  // System messages end in a line break; trimmed, code 5 gives "opening: Access is denied. (error
  // 5)".
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  std::string line = context + ": ";
  if (!text.empty()) line += ToUtf8(text) + " ";
  return Failure{line + "(error " + std::to_string(code) + ")"};
}

std::string ToUtf8(const std::wstring& text) {
  // The API rejects a zero length, so empty text returns early.
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string result(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring ToUtf16(const std::string& text) {
  if (text.empty()) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      result.data(), size);
  return result;
}

}  // namespace standin
