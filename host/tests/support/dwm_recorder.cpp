/*
 * Swaps the host's dwm_set_window_attribute pointer for a function that logs the request and
 * reports success, and puts the saved pointer back on destruction. The log is at file scope
 * because a plain function pointer carries no object.
 */
#include "dwm_recorder.h"

#include <cstring>

#include "dwm_theme.h"

namespace {

std::vector<DwmAttributeCall> recorded_calls;
DwmSetWindowAttributeFunction replaced_function = nullptr;

HRESULT WINAPI RecordAttribute(HWND window, DWORD attribute, LPCVOID value,
                               DWORD value_size) {
  // The -1 stays when the value is null or shorter than 4 bytes, so such a call cannot pass for
  // TRUE or FALSE.
  DwmAttributeCall call{window, attribute, value_size, /*value=*/-1};
  if (value != nullptr && value_size >= sizeof(BOOL)) {
    std::memcpy(&call.value, value, sizeof(BOOL));
  }
  recorded_calls.push_back(call);
  return S_OK;
}

}  // namespace

DwmRecorder::DwmRecorder() {
  recorded_calls.clear();
  replaced_function = dwm_set_window_attribute;
  dwm_set_window_attribute = RecordAttribute;
}

DwmRecorder::~DwmRecorder() { dwm_set_window_attribute = replaced_function; }

const std::vector<DwmAttributeCall>& DwmRecorder::Calls() const {
  return recorded_calls;
}

void DwmRecorder::Clear() { recorded_calls.clear(); }
