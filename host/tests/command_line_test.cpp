/*
 * Tests the UTF-8 conversion by direct calls, and the argument splitting through a child process,
 * because each case needs a command line of its own. ProbeArguments starts the probe from the test
 * program's folder and collects its standard output through a pipe; the test compares that text
 * with lines built by Hex.
 */
#include "command_line.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host_process.h"

namespace {

// The UTF-8 bytes of each entry in hexadecimal, as the probe prints them.
std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[3];
  // The unsigned loop variable prevents sign extension: 0xc3 prints as "c3", which with its NUL
  // just fits the three chars of pair.
  for (unsigned char byte : bytes) {
    (void)snprintf(pair, sizeof(pair), "%02x", byte);
    text += pair;
  }
  return text;
}

TEST(Utf16ToUtf8, ConvertsValidTextAndGivesEmptyForAnythingElse) {
  struct Case {
    const char* name;
    std::vector<wchar_t> text;  // nothing: null
    std::string expected;
  };
  const Case cases[] = {
      {"ascii", {L'a', L'b', L'c'}, "abc"},
      {"two-byte U+00E9", {0x00e9}, "\xc3\xa9"},
      {"surrogate pair U+1F600", {0xd83d, 0xde00}, "\xf0\x9f\x98\x80"},
      {"mixed", {L'x', 0x00e9, 0x20ac, 0xd83d, 0xde00}, "x\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"empty", {}, ""},
      {"lone high surrogate", {0xd800}, ""},
      {"lone low surrogate", {L'a', 0xdc00, L'b'}, ""},
      {"high surrogate at the end", {L'a', 0xd83d}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly the text and its NUL, so an over-read would show.
    std::vector<wchar_t> buffer = c.text;
    buffer.push_back(L'\0');
    EXPECT_EQ(Hex(Utf16ToUtf8(buffer.data())), Hex(c.expected));
  }
  EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

// Runs the probe with `arguments` after its program name and returns what
// it printed.
std::string ProbeArguments(const std::wstring& arguments) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder = folder.substr(0, folder.find_last_of(L"\\/"));
  const std::wstring program = folder + L"\\command_line_probe.exe";
  // The quotes keep a folder name with blanks inside the program name. The arguments follow
  // directly, so a case that has some must begin with a blank. CreateProcessW needs a writable
  // buffer, hence the non-const string.
  std::wstring command_line = L"\"" + program + L"\"" + arguments;

  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return "no pipe";
  // The child inherits every inheritable handle, so the read end is taken out and only the write
  // end reaches it through this pipe.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  BOOL created = CreateProcessW(program.c_str(), command_line.data(), nullptr,
                                nullptr, /*bInheritHandles=*/TRUE, 0, nullptr,
                                nullptr, &startup, &process);
  // The parent's copy must be closed before the read loop: while it is open, ReadFile would keep
  // waiting after the child has exited instead of reporting the end.
  CloseHandle(write_end);
  if (!created) {
    CloseHandle(read_end);
    return "not started";
  }
  std::string output;
  char chunk[256];
  DWORD read = 0;
  // Reading comes before the wait for exit, since a child that filled the pipe would block in its
  // write and never finish.
  while (ReadFile(read_end, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
    output.append(chunk, read);
  }
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, kWaitLimitMs);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return output;
}

TEST(ReadCommandLineArguments, SplitsByTheSystemsRulesAndConvertsEachArgument) {
  struct Case {
    const char* name;
    std::wstring arguments;  // after the quoted program name
    std::string expected;    // the probe's lines
  };
  const Case cases[] = {
      {"program name only", L"", ""},
      {"two, the second quoted with a blank", L" first \"second one\"",
       Hex("first") + "\n" + Hex("second one") + "\n"},
      {"non-ASCII", L" \u00e9t\u00e9 \U0001F600",
       Hex("\xc3\xa9t\xc3\xa9") + "\n" + Hex("\xf0\x9f\x98\x80") + "\n"},
      {"empty quoted argument keeps its place", L" a \"\" b",
       Hex("a") + "\n-\n" + Hex("b") + "\n"},
      {"lone surrogate becomes empty in its place",
       std::wstring(L" a x") + wchar_t(0xd800) + L"y b",
       Hex("a") + "\n-\n" + Hex("b") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProbeArguments(c.arguments), c.expected);
  }
}

}  // namespace
