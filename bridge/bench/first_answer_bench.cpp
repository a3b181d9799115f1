// Start-up to the first answer as a lean client sees it: the program is
// spawned (posix_spawn, as a native agent host would start it) with pipes
// for its standard input and output, given one line, and timed from the
// spawn until the first line of its answer has come. Its standard error is
// this program's. After each start its input is closed and its end awaited
// (killed after 10 s).
//   first_answer_bench COUNT LINE PROGRAM [ARG...]
// The environment is passed on. Prints "median_ms <x>" and "all_ms <x>...";
// asserts nothing.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"

extern char** environ;

namespace {

bool write_all(int fd, const std::string& data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads `fd` until a line feed has come (true) or the stream ends (false).
bool read_line_feed(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    if (std::memchr(buffer, '\n', static_cast<size_t>(n))) return true;
  }
}

// Drains `fd` until the program has closed it, for at most `ms`.
void drain(int fd, int ms) {
  char buffer[4096];
  const double end = bench_clock::now_ms() + ms;
  for (;;) {
    const int left = static_cast<int>(end - bench_clock::now_ms());
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return;
    if (read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

// One start: the time to the first answer line in `ms`; false when the
// program could not be started or ended without answering.
bool start_once(const std::string& line, char** argv, double& ms) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const double t0 = bench_clock::now_ms();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  bool answered = false;
  if (rc == 0) {
    answered = write_all(in[1], line + "\n") && read_line_feed(out[0]);
    ms = bench_clock::now_ms() - t0;
  } else {
    (void)std::fprintf(stderr, "first_answer_bench: cannot start %s: %s\n", argv[0], std::strerror(rc));
  }
  close(in[1]);
  if (rc == 0) {
    drain(out[0], 10000);
    if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(out[0]);
  return answered;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    (void)std::fprintf(stderr, "usage: first_answer_bench COUNT LINE PROGRAM [ARG...]\n");
    return 2;
  }
  (void)signal(SIGPIPE, SIG_IGN);
  const long count = std::strtol(argv[1], nullptr, 10);
  const std::string line = argv[2];
  std::vector<double> ms;
  for (int i = 0; i < count; i++) {
    double one = 0;
    if (!start_once(line, argv + 3, one)) {
      (void)std::fprintf(stderr, "first_answer_bench: %s gave no answer line (start %d)\n", argv[3], i + 1);
      return 1;
    }
    ms.push_back(one);
  }
  std::printf("all_ms");
  for (double x : ms) std::printf(" %.3f", x);
  std::sort(ms.begin(), ms.end());
  std::printf("\nmedian_ms %.3f\n", ms[ms.size() / 2]);
  return 0;
}
