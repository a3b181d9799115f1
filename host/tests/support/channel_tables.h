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

// What the wrapper writes to standard error while it decodes a message:
// a line for every read past the end of the message (the reader then stays
// where the read began), one for every value of an unknown type byte, and
// one when the method name is no string.
inline const std::string kInvalidReadLine =
    "Invalid read in StandardCodecByteStreamReader\n";
inline const std::string kNameNotAStringLine =
    "Invalid method call; method name is not a string.\n";
inline const std::string kUnknownTypePrefix =
    "Unknown type in StandardCodecSerializer::ReadValueOfType: ";
inline std::string UnknownTypeLine(int type) {
  return kUnknownTypePrefix + std::to_string(type) + "\n";
}

// Arguments that are no well-formed value, as bytes after a method's
// encoded name. The engine's wrapper reads them leniently and hands the
// call on: what lies past the end of the message reads as zeros, an unknown
// type byte is null, each with its line, and bytes after the value are
// ignored. The host reads no arguments, so each must behave as none.
// Declared sizes stay small: the wrapper makes room for whatever size a
// message declares before it reads, so a corrupt one of gigabytes costs it
// minutes.
struct GarbledArguments {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string error_output;  // what the wrapper writes while decoding
};

inline const std::vector<GarbledArguments> kGarbledArguments = {
    {"no arguments value at all", {}, kInvalidReadLine},
    {"an unknown type byte", {0xff, 0x13}, UnknownTypeLine(255)},
    {"a list of five with one element",
     {0x0c, 0x05, 0x01},
     kInvalidReadLine + kInvalidReadLine + kInvalidReadLine + kInvalidReadLine},
    {"a string 4000 bytes longer than the message",
     {0x07, 0xfe, 0xa1, 0x0f, 'x'},
     kInvalidReadLine},
    {"a list whose first element is of an unknown type",
     {0x0c, 0x02, 0x0f, 0x01},
     UnknownTypeLine(15)},
    {"null followed by bytes", {0x00, 'x', 'y'}, ""},
};

// Method names cut short: the wrapper reads a string whose bytes are not
// all there as NUL bytes of its length, and the call reaches the handler
// with that name. The failed read leaves the reader at the name's first
// byte, which is then read as the arguments' type.
struct CutName {
  const char* name;
  std::vector<uint8_t> message;
  std::string error_output;
};

inline const std::vector<CutName> kCutNames = {
    {"focusWindow cut to 3 of its 11 bytes",
     {0x07, 0x0b, 'f', 'o', 'c'},
     kInvalidReadLine + UnknownTypeLine('f')},
    {"setTitleBarTheme cut to 15 of its 16 bytes",
     {0x07, 0x10, 's', 'e', 't', 'T', 'i', 't', 'l', 'e', 'B', 'a', 'r', 'T',
      'h', 'e', 'm'},
     kInvalidReadLine + UnknownTypeLine('s')},
};

// Standard error as lines ending in "\n" alone, whatever line ends the C
// runtime wrote.
inline std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

#endif  // ZANDREL_HOST_TESTS_SUPPORT_CHANNEL_TABLES_H_
