#include "report.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace standin {

void Report(const std::string& line) {
  DWORD size = GetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", nullptr, 0);
  if (size == 0) {
    return;
  }
  std::vector<wchar_t> path(size);
  if (GetEnvironmentVariableW(L"ZANDREL_STANDIN_REPORT", path.data(), size) ==
      0) {
    return;
  }
  FILE* file = _wfopen(path.data(), L"ab");
  if (file == nullptr) {
    return;
  }
  // A report line that cannot be written has nowhere else to go.
  (void)std::fwrite(line.data(), 1, line.size(), file);
  (void)std::fputc('\n', file);
  (void)std::fclose(file);
}

}  // namespace standin
