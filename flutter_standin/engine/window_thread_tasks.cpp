// Work the engine finishes later, run from the window thread's message
// loop through a message-only window of the engine's.

#include "engine_state.h"

namespace standin {
namespace {

constexpr wchar_t kTaskWindowClass[] = L"ZANDREL_STANDIN_ENGINE_TASKS";
constexpr UINT kRunTask = WM_APP + 1;

LRESULT CALLBACK TaskWindowProc(HWND window,
                                UINT message,
                                WPARAM wparam,
                                LPARAM lparam) noexcept {
  if (message == kRunTask) {
    std::unique_ptr<std::function<void()>> task(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND TaskWindow() {
  static HWND window = nullptr;
  if (window == nullptr) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = &TaskWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kTaskWindowClass;
    RegisterClassW(&window_class);
    window = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0,
                             HWND_MESSAGE, /*hMenu=*/nullptr,
                             GetModuleHandleW(nullptr), /*lpParam=*/nullptr);
  }
  return window;
}

}  // namespace

void PostToWindowThread(std::function<void()> task) {
  auto posted = std::make_unique<std::function<void()>>(std::move(task));
  HWND window = TaskWindow();
  if (window != nullptr &&
      PostMessageW(window, kRunTask, 0,
                   reinterpret_cast<LPARAM>(posted.get()))) {
    (void)posted.release();  // the message owns the task now: TaskWindowProc takes it back
    return;  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): not leaked, the posted message holds it until TaskWindowProc deletes it
  }
  (*posted)();
}

}  // namespace standin
