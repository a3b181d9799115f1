// Records the window attributes the host asks the Desktop Window Manager
// to apply, in place of the system call. Wine accepts the dark-mode
// attribute and changes nothing, so the request is what tests observe.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_DWM_RECORDER_H_
#define ZANDREL_HOST_TESTS_SUPPORT_DWM_RECORDER_H_

#include <windows.h>

#include <vector>

// DWMWA_USE_IMMERSIVE_DARK_MODE, the attribute's documented value.
constexpr DWORD kDarkModeAttribute = 20;

struct DwmAttributeCall {
  HWND window;
  DWORD attribute;
  DWORD value_size;
  BOOL value;  // the first 4 bytes of the value, when it has 4 or more

  bool operator==(const DwmAttributeCall& other) const {
    return window == other.window && attribute == other.attribute &&
           value_size == other.value_size && value == other.value;
  }
};

class DwmRecorder {
 public:
  // Replaces the DWM call until destruction.
  // REQUIRES: no other DwmRecorder is alive.
  DwmRecorder();
  ~DwmRecorder();

  DwmRecorder(const DwmRecorder&) = delete;
  DwmRecorder& operator=(const DwmRecorder&) = delete;

  const std::vector<DwmAttributeCall>& Calls() const;
  void Clear();
};

#endif  // ZANDREL_HOST_TESTS_SUPPORT_DWM_RECORDER_H_
