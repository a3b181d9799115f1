// The window channel's defined behaviour on the main window and on a
// sub-window, as the tests check it: the listed methods with the line each
// logs before its effect, and the beginnings of the two lines a call logs.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_TABLES_H_
#define ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_TABLES_H_

#include <vector>

struct ChannelTable {
  struct Method {
    const char* name;
    const char* effect_line;  // null: none
  };
  std::vector<Method> methods;
  const char* called;   // logged before every call's method name
  const char* unknown;  // logged before an unlisted method's name
};

inline const ChannelTable kMainWindowTable = {
    {{"setTitleBarTheme", "[C++] Calling UpdateTheme"},
     {"focusWindow", "[C++] Calling SetForegroundWindow"}},
    "[C++] MethodChannel called: ",
    "[C++] Unknown method: "};

inline const ChannelTable kSubWindowTable = {
    {{"setAsFrameless",
      "[C++] SubWindow setAsFrameless called (deprecated - using native "
      "title bar)"},
     {"minimize", nullptr},
     {"maximize", nullptr},
     {"unmaximize", nullptr},
     {"close", nullptr},
     {"startDragging", nullptr},
     {"setTitleBarTheme", "[C++] SubWindow calling UpdateTheme"},
     {"focusWindow", "[C++] SubWindow calling SetForegroundWindow"},
     {"enterBorderlessFullscreen",
      "[C++] SubWindow enterBorderlessFullscreen"}},
    "[C++] SubWindow MethodChannel called: ",
    "[C++] SubWindow unknown method: "};

#endif  // ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_TABLES_H_
