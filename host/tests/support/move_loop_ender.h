// Ends the system's move loop that a window enters on a press of the left
// button on its title bar (the sub-window method "startDragging"), as
// letting go of the button would.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_MOVE_LOOP_ENDER_H_
#define ZANDREL_HOST_TESTS_SUPPORT_MOVE_LOOP_ENDER_H_

#include <windows.h>

// While the object lives, a thread timer posts the button's release to the
// dragged window. The timer's messages are dispatched only inside a message
// loop, so it fires during the drag or not at all.
// REQUIRES: no other MoveLoopEnder is alive.
class MoveLoopEnder {
 public:
  explicit MoveLoopEnder(HWND window);
  ~MoveLoopEnder();

  MoveLoopEnder(const MoveLoopEnder&) = delete;
  MoveLoopEnder& operator=(const MoveLoopEnder&) = delete;

  // Whether the timer fired, that is whether a message loop ran.
  bool Fired() const;

 private:
  UINT_PTR timer_ = 0;
};

#endif  // ZANDREL_HOST_TESTS_SUPPORT_MOVE_LOOP_ENDER_H_
