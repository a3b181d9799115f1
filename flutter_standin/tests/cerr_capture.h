// Captures what is written to std::cerr (the wrapper's and the engine's
// complaints) while it lives.
#ifndef FLUTTER_STANDIN_TESTS_CERR_CAPTURE_H_
#define FLUTTER_STANDIN_TESTS_CERR_CAPTURE_H_

#include <iostream>
#include <sstream>
#include <string>

namespace standin_test {

class CerrCapture {
 public:
  CerrCapture() : old_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old_); }

  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* old_;
};

}  // namespace standin_test

#endif  // FLUTTER_STANDIN_TESTS_CERR_CAPTURE_H_
