/*
 * Checks that read_env tells apart a variable that is unset, empty, text or not Unicode, by taking
 * one variable through these states in turn. Two sets of helpers with the same signatures, one on
 * Win32 calls and one on setenv, let a single test body serve both platforms.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <string>
#else
#include <cstdlib>
#endif

namespace zandrel::platform {
namespace {

#ifdef _WIN32
void set_raw(const char* name, const wchar_t* value) {
  // Widens byte by byte, which is right only for ASCII names.
  std::wstring wide(name, name + std::strlen(name));
  SetEnvironmentVariableW(wide.c_str(), value);
}
void set_text(const char* name, const wchar_t* value) { set_raw(name, value); }
void set_not_unicode(const char* name) { set_raw(name, L"a\xD800z"); }  // unpaired surrogate
// A null value removes the variable, whereas L"" leaves it set and empty.
void unset(const char* name) { set_raw(name, nullptr); }
#else
void set_text(const char* name, const wchar_t* value) {
  std::string utf8;
  for (const wchar_t* p = value; *p; ++p) {
    const auto c = static_cast<char32_t>(*p);
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      // Two bytes reach up to U+07FF, enough for this test: U+00E9 gives 0xC0|3 and 0x80|0x29, so
      // C3 A9.
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  setenv(name, utf8.c_str(), 1);
}
void set_not_unicode(const char* name) { setenv(name, "a\xFFz", 1); }
void unset(const char* name) { unsetenv(name); }
#endif

TEST(Env, TellsUnsetEmptyTextAndNonUnicodeApart) {
  const char* name = "ZANDREL_ENV_TEST_VARIABLE";
  unset(name);
  EXPECT_EQ(read_env(name).status, EnvStatus::NotSet);

  set_text(name, L"");
  EXPECT_EQ(read_env(name).status, EnvStatus::Set);
  EXPECT_EQ(read_env(name).value, "");

  set_text(name, L" caf\x00E9 ");
  EXPECT_EQ(read_env(name).status, EnvStatus::Set);
  EXPECT_EQ(read_env(name).value, " caf\xC3\xA9 ");

  const std::wstring long_value(5000, L'x');
  set_text(name, long_value.c_str());
  EXPECT_EQ(read_env(name).value, std::string(5000, 'x'));

  set_not_unicode(name);
  EXPECT_EQ(read_env(name).status, EnvStatus::NotUnicode);
  EXPECT_EQ(read_env(name).value, "");
  unset(name);
}

}  // namespace
}  // namespace zandrel::platform
