/*
 * Posts button releases from a thread timer whose callback receives no object, so the window and
 * the flag are at file scope and are set before the timer starts.
 */
#include "move_loop_ender.h"

namespace {

HWND dragged = nullptr;
bool fired = false;

void CALLBACK ReleaseButton(HWND, UINT, UINT_PTR, DWORD) {
  fired = true;
  PostMessageW(dragged, WM_LBUTTONUP, /*wParam=*/0, /*lParam=*/0);
}

}  // namespace

MoveLoopEnder::MoveLoopEnder(HWND window) {
  dragged = window;
  fired = false;
  // The timer repeats every 50 ms until KillTimer, so a release that comes too early is followed
  // by another.
  timer_ = SetTimer(/*hWnd=*/nullptr, /*nIDEvent=*/0, /*uElapse=*/50,
                    &ReleaseButton);
}

MoveLoopEnder::~MoveLoopEnder() { KillTimer(/*hWnd=*/nullptr, timer_); }

bool MoveLoopEnder::Fired() const { return fired; }
