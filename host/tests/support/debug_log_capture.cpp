/*
 * Gathers the strings in a list at file scope, because a vectored exception handler is given no
 * context of its own. The constructor makes the list before it installs the handler, and the
 * destructor removes the handler before it frees the list.
 */
#include "debug_log_capture.h"

#include <windows.h>

namespace {

std::vector<std::string>* captured_lines = nullptr;

LONG CALLBACK CaptureDebugString(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C ||
      record->NumberParameters < 2 || captured_lines == nullptr) {
    // Other exceptions go on to the next handler, so a real crash is still reported as usual.
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Parameters: the length including the terminating NUL, then the text.
  const auto* text =
      reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  captured_lines->emplace_back(text);
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

DebugLogCapture::DebugLogCapture() {
  captured_lines = new std::vector<std::string>();
  handler_ = AddVectoredExceptionHandler(/*First=*/1, CaptureDebugString);
}

DebugLogCapture::~DebugLogCapture() {
  RemoveVectoredExceptionHandler(handler_);
  delete captured_lines;
  captured_lines = nullptr;
}

std::vector<std::string> DebugLogCapture::Lines() const {
  return *captured_lines;
}

void DebugLogCapture::Clear() { captured_lines->clear(); }
