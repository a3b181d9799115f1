#include "debug_console.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "standin/control.h"

namespace {

TEST(OpenDebugConsole, ChangesNothingWhenTheProcessHasAConsole) {
  AllocConsole();  // fails when there is one already; either way one exists
  // (Wine's console for a terminal has no window, so ask the console.)
  ASSERT_FALSE(AllocConsole());
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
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

}  // namespace
