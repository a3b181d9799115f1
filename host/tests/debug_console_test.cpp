#include "debug_console.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "standin/control.h"
#include "tools/test_process.h"

namespace {

TEST(OpenDebugConsole, ChangesNothingWhenTheProcessHasAConsole) {
  AllocConsole();  // fails when there is one already; either way one exists
  // (Wine's console for a terminal has no window, so ask the console.)
  ASSERT_FALSE(AllocConsole());
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  const intptr_t output_descriptor = _get_osfhandle(_fileno(stdout));
  const intptr_t error_descriptor = _get_osfhandle(_fileno(stderr));
  const int resyncs = StandinResyncCount();

  OpenDebugConsole();

  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), output);
  EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), error);
  EXPECT_EQ(_get_osfhandle(_fileno(stdout)), output_descriptor);
  EXPECT_EQ(_get_osfhandle(_fileno(stderr)), error_descriptor);
  // The engine was not asked to follow reopened streams.
  EXPECT_EQ(StandinResyncCount(), resyncs);
}

// Started without a console (as under a debugger), the process gets one of
// its own: both streams write there, not where they wrote before, and the
// engine is told to follow them.
TEST(OpenDebugConsole, GivesAProcessWithoutAConsoleOneOfItsOwn) {
  const std::string folder = zandrel::testing::own_folder();
  const std::string report_path = folder + "\\debug_console_probe.txt";
  DeleteFileA(report_path.c_str());
  const zandrel::testing::ProcessOutcome run = zandrel::testing::run_process(
      folder + "\\debug_console_probe.exe", {report_path}, {}, "");
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.out, "") << "standard output still wrote to the old stream";
  std::ifstream file(report_path);
  std::stringstream report;
  report << file.rdbuf();
  EXPECT_EQ(report.str(), "stdout console\nstderr console\nresyncs 1\n");
}

}  // namespace
