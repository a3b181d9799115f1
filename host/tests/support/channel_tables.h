// The window channel's defined behaviour on the main window and on a
// sub-window, as the tests check it: the listed methods with the line each
// logs before its effect, the beginnings of the two lines a call logs, and
// the malformed calls that the wrapper still hands to the host.
#ifndef ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_TABLES_H_
#define ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_TABLES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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

// Arguments that are no well-formed value, as bytes after a method's
// encoded name. The engine's wrapper reads them leniently and hands the
// call on: what lies past the end of the message reads as zeros, with one
// "Invalid read in StandardCodecByteStreamReader" line on standard error
// per read, an unknown type byte is null, and bytes after the value are
// ignored. The host reads no arguments, so each must behave as none.
struct GarbledArguments {
  const char* name;
  std::vector<uint8_t> bytes;
  size_t invalid_reads;  // lines the wrapper writes while decoding
};

inline const std::vector<GarbledArguments> kGarbledArguments = {
    {"no arguments value at all", {}, 1},
    {"an unknown type byte", {0xff, 0x13}, 0},
    {"a list of five with one element", {0x0c, 0x05, 0x01}, 4},
    {"a string of a corrupt size", {0x07, 0xff, 0xff, 0xff, 0xff, 0xff}, 1},
    {"null followed by bytes", {0x00, 'x', 'y'}, 0},
};

// Method names cut short: the wrapper reads a string whose bytes are not
// all there as NUL bytes of its length (one invalid read), and the call
// reaches the handler with that name.
struct CutName {
  const char* name;
  std::vector<uint8_t> message;
};

inline const std::vector<CutName> kCutNames = {
    {"focusWindow cut to 3 of its 11 bytes", {0x07, 0x0b, 'f', 'o', 'c'}},
    {"setTitleBarTheme cut to 15 of its 16 bytes",
     {0x07, 0x10, 's', 'e', 't', 'T', 'i', 't', 'l', 'e', 'B', 'a', 'r', 'T',
      'h', 'e', 'm'}},
};

// Standard error as lines ending in "\n" alone, whatever line ends the C
// runtime wrote.
inline std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// What the wrapper writes to standard error for `count` reads past the end
// of a message.
inline std::string InvalidReadLines(size_t count) {
  std::string lines;
  for (size_t i = 0; i < count; ++i) {
    lines += "Invalid read in StandardCodecByteStreamReader\n";
  }
  return lines;
}

#endif  // ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_TABLES_H_
