#include "app/secure_store.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/secure_store_io.h"

namespace zandrel {
namespace {

TEST(DefaultStorePath, JoinsTheStoreNamesWithOneSeparator) {
  struct Case {
    std::string folder;
    std::string path;
  };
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
    platform::StorePath folder{std::wstring(c.folder.begin(), c.folder.end()), c.folder};
    platform::StorePath path = default_store_path(folder);
    EXPECT_EQ(path.display, c.path);
    EXPECT_EQ(path.native, std::wstring(c.path.begin(), c.path.end()));
  }
}

TEST(ReadSecureStoreToken, SaysPlainlyWhereTheSystemHasNoSecureStore) {
  if (platform::has_secure_store()) GTEST_SKIP() << "this system has DPAPI";
  Result<std::string> token = read_secure_store_token();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().full(), "the OS secure store (DPAPI) is not supported on this platform");
}

}  // namespace
}  // namespace zandrel
