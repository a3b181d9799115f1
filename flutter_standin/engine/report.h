// The report file of whole-program runs (ZANDREL_STANDIN_REPORT): a test or
// script in another process follows what the application does by the lines
// appended to it.
#ifndef FLUTTER_STANDIN_ENGINE_REPORT_H_
#define FLUTTER_STANDIN_ENGINE_REPORT_H_

#include <string>

namespace standin {

// Appends |line| and a line feed to the file ZANDREL_STANDIN_REPORT names;
// nothing when it is not set or the file does not open.
void Report(const std::string& line);

}  // namespace standin

#endif  // FLUTTER_STANDIN_ENGINE_REPORT_H_
