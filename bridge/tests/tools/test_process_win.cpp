/*
 * Starts a child process with three pipes as its standard handles and collects what it writes.
 * run_process builds the command line and environment, starts the child, and closes its own copies
 * of the child's pipe ends. Two threads then drain output and error while the calling thread
 * writes the input and waits. The outcome is complete once both threads are joined and the exit
 * code is read.
 */
#include "tools/test_process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <thread>

#include "platform/utf16.h"

namespace zandrel::testing {
namespace {

using platform::utf16_to_utf8_lossy;
using platform::utf8_to_utf16_lossy;

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A pipe whose `child_end` (the read or the write end) is inherited.
Pipe make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe p;
  CreatePipe(&p.read, &p.write, &inherit, 0);
  // Both ends were created inheritable. If the child also got the parent's end, it would hold the
  // write end of its own input and never see that input finish.
  SetHandleInformation(child_reads ? p.write : p.read, HANDLE_FLAG_INHERIT, 0);
  return p;
}

// Runs until the last write handle of the pipe is closed, when ReadFile fails and the loop ends.
void drain(HANDLE from, std::string* into) {
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0) into->append(chunk, got);
}

std::wstring upper(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towupper(c); });
  return s;
}

// The current environment with `changes` applied, as a CreateProcessW block.
std::wstring environment_block(const EnvChanges& changes) {
  std::map<std::wstring, std::wstring> vars;  // by upper-case name: Windows ignores case
  std::map<std::wstring, std::wstring> names;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of null-terminated strings, with an empty one as its end.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    std::wstring text(entry);
    // Searching from index 1 splits "=C:=C:\work" at index 3, into the name "=C:" and the value
    // "C:\work".
    size_t eq = text.find(L'=', 1);  // names like "=C:" start with '='
    if (eq == std::wstring::npos) continue;
    std::wstring name = text.substr(0, eq);
    vars[upper(name)] = text.substr(eq + 1);
    names[upper(name)] = name;
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) {
    std::wstring wide = utf8_to_utf16_lossy(name);
    if (value) {
      vars[upper(wide)] = utf8_to_utf16_lossy(*value);
      names[upper(wide)] = wide;
    } else {
      // The entry left in `names` does no harm, since the output loop goes by `vars`.
      vars.erase(upper(wide));
    }
  }
  std::wstring out;
  for (const auto& [key, value] : vars) {
    out += names[key] + L"=" + value;
    out.push_back(L'\0');
  }
  // The second null in a row marks the end of the block.
  out.push_back(L'\0');
  return out;
}

std::wstring quoted(const std::string& arg) { return L"\"" + utf8_to_utf16_lossy(arg) + L"\""; }

}  // namespace

ProcessOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const EnvChanges& env, const std::string& input,
                           const std::string& working_folder, unsigned long timeout_ms) {
  ProcessOutcome outcome;
  Pipe in = make_pipe(/*child_reads=*/true);
  Pipe out = make_pipe(false);
  Pipe err = make_pipe(false);

  std::wstring command = quoted(program);
  for (const std::string& arg : args) command += L" " + quoted(arg);
  std::wstring block = environment_block(env);
  std::wstring folder = utf8_to_utf16_lossy(working_folder);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION process{};
  // The command line is passed as a writable buffer because CreateProcessW may modify it.
  BOOL started = CreateProcessW(utf8_to_utf16_lossy(program).c_str(), command.data(),
                                nullptr, nullptr, /*bInheritHandles=*/TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  // The child has its own copies now. Were the write ends kept open here, the drain threads would
  // never see the end of the output.
  CloseHandle(in.read);
  CloseHandle(out.write);
  CloseHandle(err.write);
  if (!started) {
    outcome.exit_code = ~0ul;
    outcome.err = "CreateProcessW failed: " + std::to_string(GetLastError());
    CloseHandle(in.write);
    CloseHandle(out.read);
    CloseHandle(err.read);
    return outcome;
  }
  // Both readers must run before the input is written: a child blocked on a full output pipe would
  // stop reading its input, and both sides would wait forever.
  std::thread out_reader(drain, out.read, &outcome.out);
  std::thread err_reader(drain, err.read, &outcome.err);
  DWORD written = 0;
  // A program that ends before reading its input breaks the pipe; that is
  // its own business, not a failure of the run.
  if (!input.empty()) {
    WriteFile(in.write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  }
  // Gives the child the end of its input; a program that reads until then would otherwise not
  // finish.
  CloseHandle(in.write);

  if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0) {
    outcome.timed_out = true;
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only requests the end, so the exit code is read after the process has
    // really gone.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  out_reader.join();
  err_reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  outcome.exit_code = code;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(out.read);
  CloseHandle(err.read);
  return outcome;
}

std::string own_folder() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  std::wstring text(path, n);
  // Cuts at the last separator: "C:\t\a.exe" becomes "C:\t".
  return utf16_to_utf8_lossy(text.substr(0, text.find_last_of(L"\\/")));
}

}  // namespace zandrel::testing
