// The process command line as the UTF-8 argument list that the engine hands
// to the application's entry point.
#ifndef ZANDREL_HOST_COMMAND_LINE_H_
#define ZANDREL_HOST_COMMAND_LINE_H_

#include <string>
#include <vector>

// The arguments after the program name, in order, split by the system's
// quoting rules and converted with Utf16ToUtf8. An argument that does not
// convert stays in its place as an empty string. Empty when the command
// line cannot be split.
std::vector<std::string> ReadCommandLineArguments();

// `text` (NUL-terminated UTF-16, may be null) as UTF-8. Null, empty and
// invalid text (an unpaired surrogate) all give an empty string: invalid
// text is refused, not converted with replacement characters.
std::string Utf16ToUtf8(const wchar_t* text);

#endif  // ZANDREL_HOST_COMMAND_LINE_H_
