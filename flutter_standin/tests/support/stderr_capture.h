// Collects what this process writes to standard error while it is alive,
// through the C runtime's descriptor 2 and the Windows standard error
// handle alike (both are pointed at a temporary file). Every module of the
// process (the test, the engine DLL, the plugins) links its own C++
// runtime with its own std::cerr, but all of them write through the one C
// runtime's descriptor 2, so capturing there sees them all.
#ifndef FLUTTER_STANDIN_TESTS_SUPPORT_STDERR_CAPTURE_H_
#define FLUTTER_STANDIN_TESTS_SUPPORT_STDERR_CAPTURE_H_

#include <string>

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();

  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture and returns what was written; later calls return "".
  std::string Finish();

 private:
  int saved_descriptor_ = -1;
  std::string path_;
};

#endif  // FLUTTER_STANDIN_TESTS_SUPPORT_STDERR_CAPTURE_H_
