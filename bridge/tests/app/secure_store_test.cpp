/*
 * Checks how the path of the store file is worked out and what is reported when it cannot be. The
 * roaming-folder lookup is handed in as a function, so each test run chooses its answer, while the
 * override is a real environment variable of the test process.
 */
#include "app/secure_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/secure_store_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace zandrel {
namespace {

#ifdef _WIN32
// A lone high surrogate is not valid UTF-16. The literal is split after it because `b` is a hex
// digit and would be read as part of the escape.
void set_override_not_unicode() { SetEnvironmentVariableW(L"ZANDREL_SECURE_STORE_PATH", L"C:\\a\xD800" L"b.dat"); }
void unset_override() { SetEnvironmentVariableW(L"ZANDREL_SECURE_STORE_PATH", nullptr); }
#else
constexpr char kOverride[] = "ZANDREL_SECURE_STORE_PATH";
// The byte 0xFF occurs nowhere in UTF-8; the split keeps the `b` out of the hex escape.
void set_override_not_unicode() { setenv(kOverride, "/a\xFF" "b.dat", 1); }
void unset_override() { unsetenv(kOverride); }
#endif

std::optional<platform::StorePath> roaming_folder_of_ana() {
  return platform::StorePath{LR"(C:\Users\ana\AppData\Roaming)", R"(C:\Users\ana\AppData\Roaming)"};
}
std::optional<platform::StorePath> no_roaming_folder() { return std::nullopt; }

// An override that is not valid Unicode counts as none: the store is looked
// for in the roaming folder, and where the system cannot name that folder
// the failure says so, with no cause.
TEST(SecureStorePath, AnOverrideThatIsNotUnicodeFallsBackToTheRoamingFolder) {
  const std::string in_roaming_folder =
      R"(C:\Users\ana\AppData\Roaming\Kestavon LLC\Zandrel Notes\flutter_secure_storage.dat)";
  for (bool set_but_not_unicode : {false, true}) {
    SCOPED_TRACE(set_but_not_unicode ? "override not Unicode" : "no override");
    if (set_but_not_unicode) {
      set_override_not_unicode();
    } else {
      unset_override();
    }
    Result<platform::StorePath> found = secure_store_path(roaming_folder_of_ana);
    ASSERT_TRUE(found.ok()) << found.error().full();
    EXPECT_EQ(found->display, in_roaming_folder);

    Result<platform::StorePath> none = secure_store_path(no_roaming_folder);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().full(), "cannot resolve %APPDATA%");
  }
  // The variable belongs to the whole process and the last pass leaves it set, so it is cleared
  // for tests that run later.
  unset_override();
}

TEST(DefaultStorePath, JoinsTheStoreNamesWithOneSeparator) {
  struct Case {
    std::string folder;
    std::string path;
  };
  // A folder that already ends in `\` or `/` gets no second separator, and its own slashes are
  // kept as they are.
  const Case cases[] = {
      {R"(C:\Users\ana\AppData\Roaming)",
       R"(C:\Users\ana\AppData\Roaming\Kestavon LLC\Zandrel Notes\flutter_secure_storage.dat)"},
      {R"(C:\Users\ana\AppData\Roaming\)",
       R"(C:\Users\ana\AppData\Roaming\Kestavon LLC\Zandrel Notes\flutter_secure_storage.dat)"},
      {"D:/profiles/ana/",
       R"(D:/profiles/ana/Kestavon LLC\Zandrel Notes\flutter_secure_storage.dat)"},
      {R"(\\server\share)",
       R"(\\server\share\Kestavon LLC\Zandrel Notes\flutter_secure_storage.dat)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Widening char by char gives the right text only while the cases are ASCII.
    platform::StorePath folder{std::wstring(c.folder.begin(), c.folder.end()), c.folder};
    platform::StorePath path = default_store_path(folder);
    EXPECT_EQ(path.display, c.path);
    EXPECT_EQ(path.native, std::wstring(c.path.begin(), c.path.end()));
  }
}

TEST(ReadSecureStoreToken, SaysPlainlyWhereTheSystemHasNoSecureStore) {
  // With a real store the outcome would depend on the machine, so only the unsupported case is
  // checked.
  if (platform::has_secure_store()) GTEST_SKIP() << "this system has DPAPI";
  Result<std::string> token = read_secure_store_token();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().full(), "the OS secure store (DPAPI) is not supported on this platform");
}

}  // namespace
}  // namespace zandrel
