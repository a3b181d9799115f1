/*
 * Checks the text shown for a system error code: os_error_message gives the message alone,
 * os_error_text the same with the code behind it. On Windows the expected message is fetched from
 * the system at run time, and a fixed one is compared only where the system has none. Elsewhere
 * all expected texts are fixed.
 */
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zandrel::platform {
namespace {

#ifdef _WIN32
// FormatMessageW's own text for `code` as the system gives it (line break
// and all; the texts differ between Windows and Wine), or nothing when it
// has none.
std::optional<std::wstring> raw_system_text(long code) {
  wchar_t buffer[1024];
  // No arguments are passed, so inserts such as %1 must be left as they stand. Language 0 lets the
  // system pick the language.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), 0, buffer, 1024, nullptr);
  if (n == 0) return std::nullopt;
  return std::wstring(buffer, n);
}

std::wstring widen(const std::string& utf8) {
  // The first call only measures. With the length given explicitly, no terminating null is counted
  // or written.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

// Error codes the bridge meets, each with the text shown when the system
// has none (Wine lacks many Winsock texts).
struct Case {
  long code;
  // Begins with the space, so cutting it off leaves exactly the message.
  const char* suffix;
  const char* text_without_system_one;
};
const Case kCases[] = {
    {2, " (os error 2)", "file not found"},
    {5, " (os error 5)", "access denied"},
    {109, " (os error 109)", "the pipe has been ended"},
    {232, " (os error 232)", "the pipe is being closed"},
    {10054, " (os error 10054)", "connection reset by peer"},
    {10060, " (os error 10060)", "connection timed out"},
    {10061, " (os error 10061)", "connection refused"},
    {11001, " (os error 11001)", "no such host is known"},
};

TEST(OsError, TextIsTheSystemsOwnLineAndTheCode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    const std::string text = os_error_text(c.code);
    // Must hold before the suffix is cut off, or the subtraction below could wrap around.
    ASSERT_TRUE(text.ends_with(c.suffix)) << text;
    const std::string message = text.substr(0, text.size() - std::string(c.suffix).size());
    EXPECT_EQ(os_error_message(c.code), message);
    // Stops here on an empty message, on which back() would be undefined.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << "one line";
    EXPECT_NE(message.back(), ' ');
    if (const std::optional<std::wstring> raw = raw_system_text(c.code)) {
      // The system's text with only its trailing line break and spaces left off.
      const std::wstring shown = widen(message);
      // With position 0, rfind matches at the start only, so this is a prefix test.
      ASSERT_EQ(raw->rfind(shown, 0), 0u) << "not the system's text";
      // Looks on from where the shown text ends: for "Access is denied.\r\n" that is index 17, and
      // only the line break is left.
      EXPECT_EQ(raw->find_first_not_of(L"\r\n ", shown.size()), std::wstring::npos) << "more than the line end left off";
    } else {
      EXPECT_EQ(message, c.text_without_system_one);
    }
  }
}
#else
TEST(OsError, TextIsTheSystemsMessageAndTheCode) {
  // Numbers and wording are those of Linux with glibc in its default locale; other systems number
  // some of these differently.
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {EPIPE, "Broken pipe (os error 32)"},
      {ECONNRESET, "Connection reset by peer (os error 104)"},
      {ETIMEDOUT, "Connection timed out (os error 110)"},
      {ECONNREFUSED, "Connection refused (os error 111)"},
      {EHOSTUNREACH, "No route to host (os error 113)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(os_error_text(c.code), c.text);
  }
  EXPECT_EQ(os_error_message(ENOENT), "No such file or directory");
}
#endif

TEST(OsError, UnknownCodesStillSaySomething) {
  EXPECT_FALSE(os_error_message(987654).empty());
  // The temporary string lives to the end of the statement, so the view over it holds through
  // ends_with.
  EXPECT_TRUE(std::string_view(os_error_text(987654)).ends_with(" (os error 987654)"));
}

}  // namespace
}  // namespace zandrel::platform
