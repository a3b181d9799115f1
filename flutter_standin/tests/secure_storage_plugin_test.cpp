// The secure-storage stand-in: its channel, and the store file it writes
// for the agent bridge (one DPAPI blob of the JSON object of all entries),
// replaced in one step on every change, in the folder a test chooses.
#include <flutter_secure_storage_windows/flutter_secure_storage_windows_plugin.h>

#include <windows.h>

#include <dpapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "application_calls.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_engine.h"
#include "secure_store_file.h"
#include "standin/control.h"
#include "store_folder.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using standin_test::Answer;
using standin_test::StoreFolder;

constexpr char kChannel[] = "flutter_secure_storage";

// Builds the argument map of a call, with string keys; a name given twice keeps the later value.
// Also used to state the map that "readAll" should return.
EncodableValue Args(std::initializer_list<std::pair<const char*, EncodableValue>> members) {
  EncodableMap map;
  for (const auto& [name, value] : members) map[EncodableValue(name)] = value;
  return EncodableValue(map);
}

// What DPAPI makes of the file, as the bridge decrypts it: user scope, no
// entropy. Empty and a failure mark when it does not decrypt.
std::string Decrypt(const std::string& bytes, bool* ok) {
  // DATA_BLOB has no const form; the cast is only for the type, as decrypting does not write to
  // its input.
  DATA_BLOB in = {static_cast<DWORD>(bytes.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  DATA_BLOB out = {0, nullptr};
  *ok = CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
  if (!*ok) return std::string();
  // Copied by length, because the decrypted bytes have no terminating zero. DPAPI allocated the
  // buffer, so it is released with LocalFree once the copy exists.
  std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return plain;
}

class SecureStoragePluginTest : public ::testing::Test {
 protected:
  void SetUp() override { Register(); }

  // A new engine with the plugin: it knows nothing but the file.
  void Register() {
    // The new engine is built while the former one still lives; the assignment then destroys the
    // former. A second call in a test thus acts as a restart of the application.
    engine_ = std::make_unique<flutter::FlutterEngine>(flutter::DartProject(L"data"));
    ASSERT_TRUE(engine_->Run());
    FlutterSecureStorageWindowsPluginRegisterWithRegistrar(
        engine_->GetRegistrarForPlugin("FlutterSecureStorageWindowsPlugin"));
    // Looked up only after the assignment above, when the former engine is gone and the newest is
    // last in the list.
    core_ = StandinEngineAt(StandinEngineCount() - 1);
  }

  Answer Call(const std::string& method, const EncodableValue& arguments = EncodableValue()) {
    return standin_test::Call(core_, kChannel, method, arguments);
  }
  Answer Write(const std::string& key, const std::string& value) {
    return Call("write", Args({{"key", EncodableValue(key)}, {"value", EncodableValue(value)}}));
  }
  Answer Read(const std::string& key) {
    return Call("read", Args({{"key", EncodableValue(key)}}));
  }

  // Declared before the engine, so the folder is chosen before any plugin exists and outlives the
  // engine, as members are destroyed in reverse order.
  StoreFolder folder_;
  std::unique_ptr<flutter::FlutterEngine> engine_;
  FlutterDesktopEngineRef core_ = nullptr;
};

TEST_F(SecureStoragePluginTest, KeepsEntriesAcrossEnginesThroughTheFile) {
  EXPECT_EQ(Read("agent-api-token").kind, "success");
  // A key that was never stored is no failure: it reads as success with null, and deleting one
  // below succeeds too.
  EXPECT_TRUE(Read("agent-api-token").value.IsNull());
  EXPECT_EQ(Write("agent-api-token", "first").kind, "success");
  EXPECT_EQ(Write("agent-api-token", "second").kind, "success");
  // The three characters take two, three and four bytes in UTF-8, so a conversion that handles
  // just the shorter forms would show up after the reload.
  EXPECT_EQ(Write("other", "wert \u00e4\u20ac\U0001F600").kind, "success");
  EXPECT_EQ(Write("gone", "x").kind, "success");
  EXPECT_EQ(Call("delete", Args({{"key", EncodableValue("gone")}})).kind, "success");
  EXPECT_EQ(Call("delete", Args({{"key", EncodableValue("never")}})).kind, "success");

  // Everything expected below can come only from the file, since the new engine took no writes.
  Register();
  EXPECT_EQ(Read("agent-api-token").value, EncodableValue("second"));
  EXPECT_EQ(Read("other").value, EncodableValue("wert \u00e4\u20ac\U0001F600"));
  EXPECT_TRUE(Read("gone").value.IsNull());
  Answer all = Call("readAll");
  EXPECT_EQ(all.kind, "success");
  // The maps must be equal, so this also proves that the deleted key and the never stored one left
  // no entry behind.
  EXPECT_EQ(all.value, Args({{"agent-api-token", EncodableValue("second")},
                             {"other", EncodableValue("wert \u00e4\u20ac\U0001F600")}}));
}

TEST_F(SecureStoragePluginTest, FileIsOneUserScopeDpapiBlobOfTheJsonObjectOfAllEntries) {
  ASSERT_EQ(Write("agent-api-token", "t\u00f6k\u00e9n \"quoted\"").kind, "success");
  // An empty value is an entry of its own and must be kept, not treated as a deletion.
  ASSERT_EQ(Write("empty", "").kind, "success");
  std::string bytes = folder_.ReadFile();
  // The word is plain ASCII, so it would stand in unencrypted JSON unchanged however the quotes
  // and accented letters around it were escaped.
  EXPECT_EQ(bytes.find("quoted"), std::string::npos) << "plaintext in the file";
  bool ok = false;
  std::string plain = Decrypt(bytes, &ok);
  ASSERT_TRUE(ok) << GetLastError();
  EXPECT_NE(plain.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
  boost::system::error_code error;
  boost::json::value parsed = boost::json::parse(plain, error);
  ASSERT_FALSE(error) << error.message();
  // Comparing parsed objects ignores the order of members, but an extra or missing entry fails.
  EXPECT_EQ(parsed, (boost::json::object{{"agent-api-token", "t\u00f6k\u00e9n \"quoted\""},
                                         {"empty", ""}}));
}

TEST_F(SecureStoragePluginTest, ReplacesTheFileWholeOrNotAtAllLeavingNoTemporaryFile) {
  ASSERT_EQ(Write("agent-api-token", "old").kind, "success");
  // DPAPI gives different bytes each time, even for the same text, so finding these bytes again
  // proves that the file was not rewritten.
  std::string old_bytes = folder_.ReadFile();
  // A reader that keeps the old file open (opened as the bridge opens it)
  // keeps it from being replaced: the write fails, and the old file stays
  // whole and in force.
  HANDLE reader = CreateFileW(folder_.file().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // (Wine lets a file be replaced under an open reader: then the write
  // succeeds, and must have replaced the file whole.)
  Answer held = Write("agent-api-token", "new");
  CloseHandle(reader);
  if (held.kind == "error") {
    EXPECT_EQ(held.code, "store_write_failed");
    EXPECT_EQ(folder_.ReadFile(), old_bytes);
    // The failed write must not linger in the plugin's memory either: "new" here would disagree
    // with the file.
    EXPECT_EQ(Read("agent-api-token").value, EncodableValue("old"));
  } else {
    ASSERT_EQ(held.kind, "success");
    bool decrypted = false;
    // Compared as exact text, so the JSON is also expected without spaces. The flag is checked as
    // well, to tell a failed decryption from wrong content.
    EXPECT_EQ(Decrypt(folder_.ReadFile(), &decrypted), R"({"agent-api-token":"new"})");
    EXPECT_TRUE(decrypted);
  }
  // Holds for both outcomes: a temporary file left by a failed or finished write would be a second
  // name in the list.
  EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"flutter_secure_storage.dat"});
  // Once the reader is gone, the new content replaces the old in one step.
  ASSERT_EQ(Write("agent-api-token", "newer").kind, "success");
  bool ok = false;
  EXPECT_EQ(Decrypt(folder_.ReadFile(), &ok), R"({"agent-api-token":"newer"})");
  EXPECT_TRUE(ok);
  EXPECT_EQ(folder_.Files(), std::vector<std::wstring>{L"flutter_secure_storage.dat"});
}

TEST_F(SecureStoragePluginTest, StoreThatDoesNotDecryptOrParseIsReportedAndLeftAsItIs) {
  // Encrypts as the store does, user scope without entropy, so the blobs below decrypt and are
  // refused for their content alone.
  auto protect = [](const std::string& plain) {
    DATA_BLOB in = {static_cast<DWORD>(plain.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out = {0, nullptr};
    EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    std::string blob(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return blob;
  };
  // The first two fail at decryption, the third at parsing, the fourth at the check for an object.
  // An empty file counts as damaged, unlike a missing one, which loads as an empty store.
  const std::string cases[] = {
      R"({"agent-api-token":"secret"})",  // plain JSON, not a DPAPI blob
      "",                                // an empty file
      protect(R"({"agent-api-token":)"),  // a blob of broken JSON
      protect(R"(["agent-api-token"])"),  // a blob of JSON that is no object
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    folder_.WriteFile(bytes);
    // The file is in place before the new engine starts, so nothing remembered from the former
    // case can answer.
    Register();
    Answer read = Read("agent-api-token");
    EXPECT_EQ(read.kind, "error");
    EXPECT_EQ(read.code, "store_unreadable");
    // Writing is refused as well: saving one entry over an unreadable file would destroy whatever
    // it still held.
    Answer written = Write("agent-api-token", "replacement");
    EXPECT_EQ(written.code, "store_unreadable");
    EXPECT_EQ(folder_.ReadFile(), bytes);
  }
}

TEST_F(SecureStoragePluginTest, RefusesCallsWithoutUsableArguments) {
  struct Case {
    const char* name;
    const char* method;
    EncodableValue arguments;
  };
  // Each case breaks one requirement. For the encoding, 0xFF and 0xFE occur nowhere in UTF-8, and
  // 0xC3 opens a two-byte character whose second byte is absent.
  const Case cases[] = {
      {"no arguments", "read", EncodableValue()},
      {"key not a string", "read", Args({{"key", EncodableValue(7)}})},
      {"no value", "write", Args({{"key", EncodableValue("k")}})},
      {"value not a string", "write",
       Args({{"key", EncodableValue("k")}, {"value", EncodableValue(true)}})},
      {"value not UTF-8", "write",
       Args({{"key", EncodableValue("k")}, {"value", EncodableValue("\xff\xfe")}})},
      {"key not UTF-8", "delete", Args({{"key", EncodableValue("\xc3")}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = Call(c.method, c.arguments);
    EXPECT_EQ(answer.kind, "error");
    EXPECT_EQ(answer.code, "bad_arguments");
  }
  EXPECT_EQ(Call("clear").kind, "not implemented");
  // The refused writes must not even have created an empty store file.
  EXPECT_TRUE(folder_.Files().empty()) << "nothing written";
}

TEST(SecureStorePathTest, DefaultIsTheProductFolderUnderRoamingAppData) {
  // A null value removes the variable from this process, so a folder chosen by an earlier test
  // cannot hide the default.
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STORE_DIR", nullptr);
  PWSTR roaming = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming), S_OK);
  std::wstring expected =
      std::wstring(roaming) + L"\\Kestavon LLC\\Zandrel Notes\\flutter_secure_storage.dat";
  // The shell allocated the string, and the caller has to free it; the expected path already holds
  // its own copy.
  CoTaskMemFree(roaming);
  auto path = standin_store::StorePath();
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), expected);
}

TEST(SecureStorePathTest, ChosenFolderIsCreatedWhenMissing) {
  StoreFolder folder(L"nested");
  std::wstring inner = folder.path() + L"\\inner";
  // Nothing in the test creates this inner folder, so the save below can succeed only if the store
  // code does.
  SetEnvironmentVariableW(L"ZANDREL_STANDIN_STORE_DIR", inner.c_str());
  auto path = standin_store::StorePath();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), inner + L"\\flutter_secure_storage.dat");
  // No file exists yet, and that is a valid empty store, as on a first start, not an error.
  auto empty = standin_store::LoadStore(path.value());
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty.value().empty());
  ASSERT_TRUE(standin_store::SaveStore(path.value(), {{"k", "v"}}).ok());
  auto loaded = standin_store::LoadStore(path.value());
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), (boost::json::object{{"k", "v"}}));
  // RemoveDirectoryW removes only an empty folder, so the file has to go first.
  DeleteFileW(path.value().c_str());
  RemoveDirectoryW(inner.c_str());
}

}  // namespace
