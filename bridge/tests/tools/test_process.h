// Runs a program to its end for a whole-program test (Windows): standard
// input from a string, standard output and error captured, the environment
// adjusted per run.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zandrel::testing {

struct ProcessOutcome {
  unsigned long exit_code = 0;
  bool timed_out = false;  // killed after the time limit
  std::string out;         // standard output, bytes as written
  std::string err;         // standard error, bytes as written
};

// Environment changes: a value sets the variable (UTF-8), nothing removes it;
// every other variable is inherited.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs `program` (a path, UTF-8) with `args` in the folder `working_folder`
// (empty: this process's), writes `input` to its standard input and closes
// it, and waits at most `timeout_ms` for its end.
ProcessOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const EnvChanges& env, const std::string& input,
                           const std::string& working_folder = {},
                           unsigned long timeout_ms = 30000);

// The folder holding the running test executable, with no trailing backslash.
std::string own_folder();

}  // namespace zandrel::testing
