// Collects the strings this process writes with OutputDebugStringA, as a
// debugger would see them. OutputDebugStringA announces each string with
// the DBG_PRINTEXCEPTION_C exception before looking for a debugger; a
// vectored handler takes the text there and lets the call return.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_DEBUG_LOG_CAPTURE_H_
#define ZANDREL_HOST_TESTS_SUPPORT_DEBUG_LOG_CAPTURE_H_

#include <string>
#include <vector>

class DebugLogCapture {
 public:
  // Starts collecting. REQUIRES: no other DebugLogCapture is alive.
  DebugLogCapture();
  ~DebugLogCapture();

  DebugLogCapture(const DebugLogCapture&) = delete;
  DebugLogCapture& operator=(const DebugLogCapture&) = delete;

  // Every string written since construction (or the last Clear), in order,
  // exactly as written.
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  void* handler_;
};

#endif  // ZANDREL_HOST_TESTS_SUPPORT_DEBUG_LOG_CAPTURE_H_
