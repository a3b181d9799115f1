#include "platform/stdio.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "buffered_output.h"
#include "platform/os_error.h"
#include "platform/utf16.h"

// The standard handles are used directly rather than through the C runtime,
// whose text mode would turn each written line feed into CR LF and, on input,
// drop carriage returns and stop at a 0x1A byte.

namespace zandrel::platform {
namespace {

bool is_console(HANDLE h) {
  DWORD mode;
  return GetConsoleMode(h, &mode) != 0;
}

bool is_missing(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

class EndedInput final : public InputSource {
 public:
  Result<size_t> read(char*, size_t) override { return size_t{0}; }
};

// Reads and writes here block: the standard handles' pipes do not take the
// non-blocking mode that POSIX descriptors can share with the agent host
// (stdio_posix.cpp waits that mode out); a read waits for data and a write
// for room.
class FileInput final : public InputSource {
 public:
  explicit FileInput(HANDLE h) : h_(h) {}
  Result<size_t> read(char* buffer, size_t size) override {
    DWORD n = 0;
    const DWORD want = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (ReadFile(h_, buffer, want, &n, /*lpOverlapped=*/nullptr)) return static_cast<size_t>(n);
    const DWORD error = GetLastError();
    // The writer closing its end of the pipe is the end of input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return size_t{0};
    return BridgeError(os_error_text(static_cast<long>(error)));
  }

 private:
  HANDLE h_;  // borrowed: the process's standard input
};

class ConsoleInput final : public InputSource {
 public:
  explicit ConsoleInput(HANDLE h) : h_(h) {}

  Result<size_t> read(char* buffer, size_t size) override {
    while (ready_.empty()) {
      if (ended_) return size_t{0};
      if (Status filled = fill(); !filled) return std::move(filled).error();
    }
    const size_t n = std::min(size, ready_.size());
    std::memcpy(buffer, ready_.data(), n);
    ready_.erase(0, n);
    return n;
  }

 private:
  static constexpr wchar_t kCtrlZ = 0x1A;

  Status fill() {
    wchar_t units[4096];
    size_t count = 0;
    if (pending_high_ != 0) units[count++] = pending_high_;
    pending_high_ = 0;
    CONSOLE_READCONSOLE_CONTROL control{};
    control.nLength = sizeof control;
    control.nInitialChars = 0;
    control.dwCtrlWakeupMask = 1u << kCtrlZ;  // Ctrl-Z ends the input, as on a terminal
    DWORD n = 0;
    if (!ReadConsoleW(h_, units + count, static_cast<DWORD>(std::size(units) - count), &n,
                      &control)) {
      const DWORD error = GetLastError();
      if (error == ERROR_OPERATION_ABORTED) return {};  // Ctrl-C: read again
      return BridgeError(os_error_text(static_cast<long>(error)));
    }
    count += n;
    if (n == 0) {
      ended_ = true;
      count = 0;
    }
    // Ctrl-Z typed at the end of a read is the end of input.
    const auto z = std::find(units, units + count, kCtrlZ);
    if (z != units + count) {
      count = static_cast<size_t>(z - units);
      ended_ = true;
    }
    // A high surrogate at the end may be completed by the next read.
    if (count > 0 && !ended_ && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) {
      pending_high_ = units[--count];
    }
    std::string utf8;
    if (!utf16_to_utf8(std::wstring_view(units, count), utf8)) {
      return BridgeError(
          "Windows stdin in console mode does not support non-UTF-16 input; "
          "encountered unpaired surrogate");
    }
    ready_.append(utf8);
    return {};
  }

  HANDLE h_;  // borrowed: the process's standard input
  std::string ready_;
  wchar_t pending_high_ = 0;
  bool ended_ = false;
};

// An output the process was started without fails as writing to a closed
// descriptor does elsewhere: with the system's text for a handle that is
// not there.
class MissingOutput final : public BufferedOutput {
 private:
  Status deliver(std::string_view data) override {
    if (data.empty()) return {};
    return BridgeError(os_error_text(ERROR_INVALID_HANDLE));
  }
};

class FileOutput final : public BufferedOutput {
 public:
  explicit FileOutput(HANDLE h) : h_(h) {}

 private:
  Status deliver(std::string_view rest) override {
    while (!rest.empty()) {
      const DWORD want = rest.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(rest.size());
      DWORD n = 0;
      if (!WriteFile(h_, rest.data(), want, &n, /*lpOverlapped=*/nullptr)) {
        return BridgeError(os_error_text(static_cast<long>(GetLastError())));
      }
      rest.remove_prefix(n);
    }
    return {};
  }

  HANDLE h_;  // borrowed: the process's standard output
};

class ConsoleOutput final : public BufferedOutput {
 public:
  explicit ConsoleOutput(HANDLE h) : h_(h) {}

 private:
  Status deliver(std::string_view data) override {
    std::wstring wide;
    if (!utf8_to_utf16(data, wide)) {
      return BridgeError(
          "Windows stdio in console mode does not support writing non-UTF-8 byte sequences");
    }
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      const DWORD want = rest.size() > 8192 ? 8192 : static_cast<DWORD>(rest.size());
      DWORD n = 0;
      if (!WriteConsoleW(h_, rest.data(), want, &n, /*lpReserved=*/nullptr)) {
        return BridgeError(os_error_text(static_cast<long>(GetLastError())));
      }
      rest.remove_prefix(n);
    }
    return {};
  }

  HANDLE h_;  // borrowed: the process's standard output
};

std::unique_ptr<OutputSink> open_output(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (is_missing(h)) return std::make_unique<MissingOutput>();
  if (is_console(h)) return std::make_unique<ConsoleOutput>(h);
  return std::make_unique<FileOutput>(h);
}

}  // namespace

// A handle the bridge opens never becomes a standard handle, so there is
// nothing to hold.
void hold_standard_streams() {}

std::unique_ptr<InputSource> open_stdin() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (is_missing(h)) return std::make_unique<EndedInput>();
  if (is_console(h)) return std::make_unique<ConsoleInput>(h);
  return std::make_unique<FileInput>(h);
}

std::unique_ptr<OutputSink> open_stdout() { return open_output(STD_OUTPUT_HANDLE); }

std::unique_ptr<OutputSink> open_stderr() { return open_output(STD_ERROR_HANDLE); }

}  // namespace zandrel::platform
