// The real zandrel_mcp.exe taking its token from stores made at run time by
// make_secure_store.exe for the current (Wine) user, against a loopback
// endpoint that records what the bridge sends. Windows only.
#include <windows.h>
#include <dpapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "support/loopback_server.h"
#include "tools/test_process.h"

namespace zandrel {
namespace {

using platform::utf16_to_utf8_lossy;
using platform::utf8_to_utf16_lossy;
using testing::CannedReply;
using testing::EnvChanges;
using testing::LoopbackServer;
using testing::ProcessOutcome;

constexpr char kMessage[] = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr char kReply[] = R"({"id":1,"jsonrpc":"2.0","result":{}})";
constexpr char kFatalPrefix[] = "zandrel-mcp: failed to read token from OS secure store: ";

// The application's answers: the status probe, then the forwarded message.
std::vector<CannedReply> application_replies() {
  return {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
          {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(std::strlen(kReply)) + "\r\nConnection: close\r\n\r\n" + kReply}};
}

// The value of the first header `name` (any case) in the request's head,
// exactly as sent after ": ".
std::optional<std::string> header_value(const std::string& request, const std::string& name) {
  std::string head = request.substr(0, request.find("\r\n\r\n"));
  for (size_t at = head.find("\r\n"); at != std::string::npos;) {
    size_t start = at + 2;
    size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? end : end - start);
    at = end;
    if (line.size() < name.size() + 2 || line.compare(name.size(), 2, ": ") != 0) continue;
    if (std::equal(name.begin(), name.end(), line.begin(), [](unsigned char a, unsigned char b) {
          return std::tolower(a) == std::tolower(b);
        })) {
      return line.substr(name.size() + 2);
    }
  }
  return std::nullopt;
}

// One run of the bridge and what the application saw of it.
struct BridgeRun {
  ProcessOutcome process;
  std::vector<std::string> requests;
};

// What the system itself says for `code`, without the trailing line break.
std::string system_text(DWORD code) {
  wchar_t buffer[1024];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  EXPECT_FALSE(text.empty()) << "the system has no text for " << code;
  return utf16_to_utf8_lossy(text);
}

// The system's text for `code` followed by `code_shown`, the code as the
// bridge shows it, written out ("(os error 2)").
std::string os_error(DWORD code, const char* code_shown) {
  return system_text(code) + " " + code_shown;
}

// The error DPAPI itself gives for `bytes`.
DWORD unprotect_error(const std::string& bytes) {
  DATA_BLOB in{static_cast<DWORD>(bytes.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  DATA_BLOB out{0, nullptr};
  if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    LocalFree(out.pbData);
    ADD_FAILURE() << "DPAPI accepted the bytes";
    return 0;
  }
  return GetLastError();
}

std::string read_file(const std::string& path) {
  std::ifstream in(utf8_to_utf16_lossy(path).c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(utf8_to_utf16_lossy(path).c_str(), std::ios::binary) << bytes;
}

class SecureStoreProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    folder_ = utf16_to_utf8_lossy(temp) + "zandrel-store-test-" +
              std::to_string(GetCurrentProcessId());
    CreateDirectoryW(utf8_to_utf16_lossy(folder_).c_str(), nullptr);
  }

  static void TearDownTestSuite() {
    // Only what the tests made: plain files in one folder, and the
    // long-path folders.
    WIN32_FIND_DATAW found;
    std::wstring folder = L"\\\\?\\" + utf8_to_utf16_lossy(folder_);
    HANDLE search = FindFirstFileW((folder + L"\\*.dat").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do DeleteFileW((folder + L"\\" + found.cFileName).c_str());
      while (FindNextFileW(search, &found));
      FindClose(search);
    }
    for (const std::wstring& deep : long_path_folders_) {
      DeleteFileW((deep + L"\\store.dat").c_str());
    }
    for (auto it = long_path_folders_.rbegin(); it != long_path_folders_.rend(); ++it) {
      RemoveDirectoryW(it->c_str());
    }
    RemoveDirectoryW((folder + L"\\a folder").c_str());
    RemoveDirectoryW(folder.c_str());
  }

  static std::string tool(const char* relative) {
    return testing::own_folder() + "\\" + relative;
  }

  // Makes a store holding `plaintext` at `path` with the helper program.
  static void make_store(const std::string& path, const std::string& plaintext) {
    ProcessOutcome made = testing::run_process(tool("make_secure_store.exe"), {path}, {}, plaintext);
    ASSERT_EQ(made.exit_code, 0u) << made.err;
  }

  std::string new_path() {
    return folder_ + "\\store-" + std::to_string(++counter_) + ".dat";
  }

  // Runs the bridge with the store chosen, `override_path` as the store
  // path (nothing: the default location), and ZANDREL_TOKEN set to a value
  // that must never be used. `answers`: whether the application answers;
  // when it does not, the bridge must not contact it.
  BridgeRun run_bridge(std::optional<std::string> override_path, bool answers,
                       const std::string& working_folder = {}) {
    LoopbackServer application(answers ? application_replies() : std::vector<CannedReply>{});
    EnvChanges env{
        {"ZANDREL_HTTP_URL", application.url("/api/v1/mcp")},
        {"ZANDREL_USE_KEYCHAIN", "1"},
        {"ZANDREL_TOKEN", "env-token-not-to-be-used"},
        {"ZANDREL_SECURE_STORE_PATH", override_path},
    };
    ProcessOutcome process = testing::run_process(tool("..\\bundle\\zandrel_mcp.exe"), {}, env,
                                                  std::string(kMessage) + "\n", working_folder);
    return {std::move(process), application.requests()};
  }

  BridgeRun run_with_token(std::optional<std::string> override_path,
                           const std::string& working_folder = {}) {
    return run_bridge(std::move(override_path), true, working_folder);
  }
  BridgeRun run_failing(std::optional<std::string> override_path) {
    return run_bridge(std::move(override_path), false);
  }

  // The bridge sent `token` with the forwarded message and ran to the end.
  void expect_token_forwarded(const BridgeRun& run, const std::string& token) {
    ASSERT_FALSE(run.process.timed_out);
    EXPECT_EQ(run.process.exit_code, 0u) << run.process.err;
    EXPECT_EQ(run.process.err, "");
    EXPECT_EQ(run.process.out, std::string(kReply) + "\n");
    ASSERT_EQ(run.requests.size(), 2u);
    EXPECT_TRUE(run.requests[0].starts_with("GET /api/v1/status ")) << run.requests[0];
    EXPECT_EQ(header_value(run.requests[0], "Authorization"), std::nullopt);
    EXPECT_TRUE(run.requests[1].starts_with("POST /api/v1/mcp ")) << run.requests[1];
    EXPECT_TRUE(run.requests[1].ends_with(std::string("\r\n\r\n") + kMessage));
    EXPECT_EQ(header_value(run.requests[1], "Authorization"), "Bearer " + token);
  }

  // The bridge stopped at start-up with the store failure `chain` (or one
  // beginning with it), before contacting the application and without
  // showing any store content.
  void expect_store_failure(const BridgeRun& bridge, const std::string& chain,
                            bool whole = true) {
    const ProcessOutcome& run = bridge.process;
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.out, "");
    if (whole) {
      EXPECT_EQ(run.err, kFatalPrefix + chain + "\n");
    } else {
      EXPECT_EQ(run.err.substr(0, std::strlen(kFatalPrefix) + chain.size()), kFatalPrefix + chain);
      EXPECT_TRUE(run.err.ends_with("\n"));
    }
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos);
    EXPECT_EQ(run.err.find("env-token"), std::string::npos);
    EXPECT_TRUE(bridge.requests.empty());
  }

  static inline std::string folder_;
  static inline int counter_ = 0;
  static inline std::vector<std::wstring> long_path_folders_;
};

TEST_F(SecureStoreProgramTest, SendsTheStoredTokenExactlyAsStored) {
  struct Case {
    std::string plaintext;
    std::string token;
  };
  const Case cases[] = {
      {R"({"agent-api-token":"s3cret-token"})", "s3cret-token"},
      {R"({"agent-api-token":""})", ""},
      {R"({"agent-api-token":"  s3cret with\tspaces  "})", "  s3cret with\tspaces  "},
      {R"({"agent-api-token":"first","agent-api-token":"s3cret-last"})", "s3cret-last"},
      {" {\"other\":[1,{\"deep\":null}],\"agent-api-token\":\"s3cret\",\"z\":true}\r\n", "s3cret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plaintext);
    std::string path = new_path();
    make_store(path, c.plaintext);
    expect_token_forwarded(run_with_token(path), c.token);
  }
}

TEST_F(SecureStoreProgramTest, OpensARelativePathFromTheCurrentFolder) {
  std::string path = new_path();
  make_store(path, R"({"agent-api-token":"s3cret-relative"})");
  std::string name = path.substr(folder_.size() + 1);
  expect_token_forwarded(run_with_token(name, folder_), "s3cret-relative");
}

TEST_F(SecureStoreProgramTest, ReadsTheStoreWhileTheApplicationHoldsItOpenForWriting) {
  std::string path = new_path();
  make_store(path, R"({"agent-api-token":"s3cret-shared"})");
  // As the application may at any time: open for rewriting or replacing,
  // letting others read.
  HANDLE writer = CreateFileW(utf8_to_utf16_lossy(path).c_str(), GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  expect_token_forwarded(run_with_token(path), "s3cret-shared");
  CloseHandle(writer);
}

TEST_F(SecureStoreProgramTest, OpensStoresPastTheClassicPathLength) {
  // Nested folders until the store's path is longer than MAX_PATH.
  std::wstring deep = L"\\\\?\\" + utf8_to_utf16_lossy(folder_);
  while (deep.size() < MAX_PATH + 20) {
    deep += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    long_path_folders_.push_back(deep);
  }
  std::string store = utf16_to_utf8_lossy(deep.substr(4)) + "\\store.dat";
  ASSERT_GT(store.size(), static_cast<size_t>(MAX_PATH));
  make_store("\\\\?\\" + store, R"({"agent-api-token":"s3cret-far-away"})");
  expect_token_forwarded(run_with_token(store), "s3cret-far-away");
}

TEST_F(SecureStoreProgramTest, NamesThePathAndTheSystemErrorWhenTheStoreCannotBeRead) {
  std::string missing = new_path();
  std::string folder = folder_ + "\\a folder";
  CreateDirectoryW(utf8_to_utf16_lossy(folder).c_str(), nullptr);
  struct Case {
    std::string path;
    DWORD code;
    const char* code_shown;
  };
  const Case cases[] = {
      {missing, ERROR_FILE_NOT_FOUND, "(os error 2)"},
      {folder_ + "\\no such folder\\store.dat", ERROR_PATH_NOT_FOUND, "(os error 3)"},
      {folder, ERROR_ACCESS_DENIED, "(os error 5)"},
      {"", ERROR_PATH_NOT_FOUND, "(os error 3)"},  // empty: no fallback to the default location
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    expect_store_failure(run_failing(c.path), "read " + c.path + ": " + os_error(c.code, c.code_shown));
  }
}

TEST_F(SecureStoreProgramTest, RefusesFilesThatAreNotStoresOfThisUser) {
  std::string valid = new_path();
  make_store(valid, R"({"agent-api-token":"s3cret"})");
  std::string half_written = read_file(valid);
  half_written.resize(half_written.size() / 2);
  const std::string contents[] = {
      R"({"agent-api-token":"s3cret"})",  // plain, unencrypted
      "",                                 // empty
      half_written,                       // the application was interrupted writing it
  };
  for (const std::string& bytes : contents) {
    SCOPED_TRACE(bytes.size());
    std::string path = new_path();
    write_file(path, bytes);
    expect_store_failure(run_failing(path),
                         "CryptUnprotectData on " + path +
                             ": CryptUnprotectData failed (LastError=" +
                             std::to_string(unprotect_error(bytes)) + ")");
  }
}

TEST_F(SecureStoreProgramTest, ExplainsWhyThePlaintextHoldsNoToken) {
  struct Case {
    std::string plaintext;
    std::string chain;
    bool whole = true;  // otherwise the chain's beginning
  };
  const Case cases[] = {
      {"{}", "key 'agent-api-token' not found in secure store"},
      {R"({"agent-api-token":42})", "key 'agent-api-token' present but not a string"},
      {R"({"agent-api-token":"s3cret","agent-api-token":null})",
       "key 'agent-api-token' present but not a string"},
      {"\xEF\xBB\xBF{\"agent-api-token\":\"s3cret\"}",
       "secure-store JSON is not an object: expected value at line 1 column 1"},
      {"", "secure-store JSON is not an object: EOF while parsing a value at line 1 column 0"},
      {R"(["s3cret"])",
       "secure-store JSON is not an object: invalid type: sequence, expected a map", false},
      {R"({"agent-api-token":"s3cret"} x)",
       "secure-store JSON is not an object: trailing characters at line 1 column 30"},
      {"{\"agent-api-token\":\"s3cr\xFF\"}",
       "DPAPI plaintext is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 24"},
      {"{\"agent-api-token\":\"s3cret\xE2\x82",
       "DPAPI plaintext is not valid UTF-8: incomplete utf-8 byte sequence from index 26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chain);
    std::string path = new_path();
    make_store(path, c.plaintext);
    expect_store_failure(run_failing(path), c.chain, c.whole);
  }
}

// The store in the user's roaming folder, where the application keeps it.
// Whatever store was there before the test is put back afterwards.
class DefaultLocationTest : public SecureStoreProgramTest {
 protected:
  void SetUp() override {
    PWSTR roaming = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming), S_OK);
    std::wstring folder = std::wstring(roaming) + L"\\Kestavon LLC";
    CoTaskMemFree(roaming);
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\Zandrel Notes";
    CreateDirectoryW(folder.c_str(), nullptr);
    store_ = utf16_to_utf8_lossy(folder) + "\\flutter_secure_storage.dat";
    if (GetFileAttributesW(utf8_to_utf16_lossy(store_).c_str()) != INVALID_FILE_ATTRIBUTES) {
      saved_ = read_file(store_);
    }
  }
  void TearDown() override {
    if (saved_) {
      write_file(store_, *saved_);
    } else {
      DeleteFileW(utf8_to_utf16_lossy(store_).c_str());
    }
  }

  std::string store_;
  std::optional<std::string> saved_;
};

TEST_F(DefaultLocationTest, FindsTheStoreInTheRoamingFolderWhenNoPathIsSet) {
  make_store(store_, R"({"agent-api-token":"s3cret-default"})");
  expect_token_forwarded(run_with_token(std::nullopt), "s3cret-default");

  DeleteFileW(utf8_to_utf16_lossy(store_).c_str());
  expect_store_failure(run_failing(std::nullopt),
                       "read " + store_ + ": " + os_error(ERROR_FILE_NOT_FOUND, "(os error 2)"));
}

}  // namespace
}  // namespace zandrel
