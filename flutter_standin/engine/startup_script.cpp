#include "startup_script.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "standin/control.h"

namespace standin {
namespace {

std::wstring Environment(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return std::wstring();
  }
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(size);
  return value;
}

void Report(const std::string& line) {
  std::wstring path = Environment(L"ZANDREL_STANDIN_REPORT");
  if (path.empty()) {
    return;
  }
  FILE* file = _wfopen(path.c_str(), L"ab");
  if (file == nullptr) {
    return;
  }
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

// A method call with null arguments in the standard codec: the name as a
// string value (type 7, size, UTF-8 bytes), then null (type 0).
std::vector<uint8_t> EncodeCall(const std::string& method) {
  std::vector<uint8_t> bytes = {7};
  size_t size = method.size();
  if (size < 254) {
    bytes.push_back(static_cast<uint8_t>(size));
  } else if (size <= 0xffff) {
    bytes.insert(bytes.end(), {254, static_cast<uint8_t>(size),
                               static_cast<uint8_t>(size >> 8)});
  } else {
    bytes.insert(bytes.end(), {255, static_cast<uint8_t>(size),
                               static_cast<uint8_t>(size >> 8),
                               static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 24)});
  }
  bytes.insert(bytes.end(), method.begin(), method.end());
  bytes.push_back(0);
  return bytes;
}

std::string AnswerKind(bool answered, const uint8_t* reply, size_t size) {
  if (!answered) return "no answer";
  if (size == 0) return "not implemented";
  if (reply[0] == 0) return "success";
  if (reply[0] == 1) return "error";
  return "undecodable";
}

}  // namespace

void OnEngineStartedWithView(FlutterDesktopEngine* engine, HWND view) {
  std::string line = "started";
  for (const std::string& argument : engine->arguments) {
    line += " [" + argument + "]";
  }
  Report(line);
  static bool first = true;
  if (first) {
    first = false;
    if (!Environment(L"ZANDREL_STANDIN_STARTUP").empty()) {
      PostMessageW(view, kRunStartupScript, 0, 0);
    }
  }
}

void RunStartupScript(HWND view) {
  FlutterDesktopEngineRef engine = StandinEngineOfView(view);
  if (engine == nullptr) {
    return;
  }
  std::istringstream script(Narrow(Environment(L"ZANDREL_STANDIN_STARTUP")));
  std::string entry;
  while (std::getline(script, entry, ';')) {
    std::istringstream words(entry);
    std::string channel;
    std::string method;
    if (!(words >> channel >> method)) {
      continue;
    }
    std::vector<uint8_t> message = EncodeCall(method);
    const uint8_t* reply = nullptr;
    size_t reply_size = 0;
    bool answered =
        StandinSendPlatformMessage(engine, channel.c_str(), message.data(),
                                   message.size(), &reply, &reply_size);
    Report("call " + channel + " " + method + " -> " +
           AnswerKind(answered, reply, reply_size));
  }
}

}  // namespace standin
