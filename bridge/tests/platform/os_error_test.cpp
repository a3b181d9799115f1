#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#endif

namespace zandrel::platform {
namespace {

#ifdef _WIN32
// What FormatMessageW itself says for `code` at run time (the texts differ
// between Windows and Wine), or nothing when it has no text.
std::optional<std::string> reference_text(long code) {
  wchar_t buffer[1024];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, buffer, 1024, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}
const long kCodes[] = {2, 5, 109, 232, 10054, 10060, 10061, 11001};
#else
std::optional<std::string> reference_text(long code) { return std::strerror(static_cast<int>(code)); }
const long kCodes[] = {ENOENT, EACCES, EPIPE, ECONNRESET, ETIMEDOUT, ECONNREFUSED, EHOSTUNREACH};
#endif

TEST(OsError, TextIsTheSystemMessageAndTheCode) {
  for (long code : kCodes) {
    SCOPED_TRACE(code);
    const std::string message = os_error_message(code);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << "one line";
    EXPECT_EQ(os_error_text(code), message + " (os error " + std::to_string(code) + ")");
  }
}

TEST(OsError, MessageIsTheSystemsOwnWhereItHasOne) {
  for (long code : kCodes) {
    SCOPED_TRACE(code);
    if (auto text = reference_text(code)) {
      EXPECT_EQ(os_error_message(code), *text);
    } else {
      // No system text (Wine lacks many Winsock ones): a short text of our own.
      EXPECT_FALSE(os_error_message(code).empty());
    }
  }
}

TEST(OsError, UnknownCodesStillSaySomething) {
  EXPECT_FALSE(os_error_message(987654).empty());
  EXPECT_TRUE(std::string_view(os_error_text(987654)).ends_with(" (os error 987654)"));
}

}  // namespace
}  // namespace zandrel::platform
