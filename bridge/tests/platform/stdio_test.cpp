/*
 * Puts a pipe in place of the process's real standard input or output and checks from the pipe's
 * other end that bytes pass unchanged. Each test redirects first and opens the stream afterwards,
 * so that the stream finds the pipe. The two RedirectedStream classes offer the same members,
 * which lets the tests below run unchanged on both systems.
 */
#include "platform/stdio.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zandrel::platform {
namespace {

// A pipe standing in for one of the process's standard streams for the
// length of a test; the original stream comes back at the end.
#ifdef _WIN32
class RedirectedStream {
 public:
  explicit RedirectedStream(DWORD which) : which_(which), saved_(GetStdHandle(which)) {
    // The test feeds the pipe before it starts to read, on one thread, so the pipe must hold what
    // is written; 1 MiB is asked for.
    CreatePipe(&read_, &write_, nullptr, 1 << 20);
    SetStdHandle(which_, which_ == STD_INPUT_HANDLE ? read_ : write_);
  }
  ~RedirectedStream() {
    // The original handle goes back before the pipe's ends are closed, so that the standard stream
    // is not left naming a closed handle.
    SetStdHandle(which_, saved_);
    close_read();
    close_write();
  }
  void feed(const std::string& bytes) {
    DWORD n = 0;
    WriteFile(write_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  }
  std::string drain() {
    // ReadFile reports the end only once the write end is closed; with it open, the loop below
    // would wait forever.
    close_write();
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    return out;
  }
  void close_read() {
    // Cleared after closing because a test may close an end by hand and the destructor closes both
    // again.
    if (read_) CloseHandle(read_);
    read_ = nullptr;
  }
  void close_write() {
    if (write_) CloseHandle(write_);
    write_ = nullptr;
  }

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};
// The returned object is built directly in the caller's variable. A temporary copy would undo the
// redirection in its destructor.
RedirectedStream redirect_stdin() { return RedirectedStream(STD_INPUT_HANDLE); }
RedirectedStream redirect_stdout() { return RedirectedStream(STD_OUTPUT_HANDLE); }
#else
class RedirectedStream {
 public:
  // The duplicate keeps the original stream open while dup2 replaces the descriptor.
  explicit RedirectedStream(int fd) : fd_(fd), saved_(::dup(fd)) {
    int ends[2];
    if (::pipe(ends) == 0) {
      read_ = ends[0];
      write_ = ends[1];
    }
    ::dup2(fd_ == STDIN_FILENO ? read_ : write_, fd_);
  }
  ~RedirectedStream() {
    ::dup2(saved_, fd_);
    ::close(saved_);
    close_read();
    close_write();
  }
  void feed(const std::string& bytes) { (void)!::write(write_, bytes.data(), bytes.size()); }
  // Ends the redirection early, since read returns 0 only when no descriptor for the write end is
  // left. The destructor's dup2 then merely repeats the restore.
  std::string drain() {
    close_write();
    ::dup2(saved_, fd_);  // the standard stream held the other copy of the write end
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(read_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
  void close_read() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }
  void close_write() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
    if (fd_ == STDIN_FILENO) return;
  }

 private:
  int fd_;
  int saved_;
  int read_ = -1;
  int write_ = -1;
};
RedirectedStream redirect_stdin() { return RedirectedStream(STDIN_FILENO); }
RedirectedStream redirect_stdout() { return RedirectedStream(STDOUT_FILENO); }
#endif

// Every byte that a text-mode runtime would translate or stop at.
const std::string kAwkwardBytes = std::string("line\nwith\r\nCR LF\rand\x1A" "ctrl-z\0nul\xFF\n", 33);

TEST(Stdio, OutputCarriesRawBytes) {
  RedirectedStream pipe = redirect_stdout();
  auto out = open_stdout();
  ASSERT_TRUE(out->write(kAwkwardBytes).ok());
  ASSERT_TRUE(out->flush().ok());
  // Destroyed before drain, so that nothing the stream may hold keeps the write end open.
  out.reset();
  EXPECT_EQ(pipe.drain(), kAwkwardBytes);
}

TEST(Stdio, InputCarriesRawBytesUntilTheWriterCloses) {
  RedirectedStream pipe = redirect_stdin();
  pipe.feed(kAwkwardBytes);
  pipe.close_write();
  auto in = open_stdin();
  std::string got;
  // Smaller than the data on purpose: 33 bytes need at least seven reads, so line ends and the
  // zero byte are met at different places in the buffer.
  char buffer[5];
  for (;;) {
    auto read = in->read(buffer, sizeof buffer);
    ASSERT_TRUE(read.ok()) << read.error().full();
    if (read.value() == 0) break;
    got.append(buffer, read.value());
  }
  EXPECT_EQ(got, kAwkwardBytes);
}

TEST(Stdio, WritingToAClosedPipeIsAnErrorNotTheEnd) {
  RedirectedStream pipe = redirect_stdout();
  pipe.close_read();
  auto out = open_stdout();
  // The write succeeds although the reader is gone, because the bytes are only buffered. The
  // system's refusal appears at the flush.
  ASSERT_TRUE(out->write("{}\n").ok());
  Status flushed = out->flush();
  ASSERT_FALSE(flushed.ok());
  EXPECT_NE(flushed.error().full().find("(os error "), std::string::npos) << flushed.error().full();
}

}  // namespace
}  // namespace zandrel::platform
