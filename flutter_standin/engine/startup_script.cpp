#include "startup_script.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin/control.h"

namespace standin {
namespace {

// The value of |name|; nothing when it is not set (set and empty is "").
std::optional<std::wstring> Environment(const wchar_t* name) {
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(size);
  return value;
}

void Report(const std::string& line) {
  std::wstring path = Environment(L"ZANDREL_STANDIN_REPORT").value_or(L"");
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

StandinCallAnswer AnswerOf(bool answered, const uint8_t* reply, size_t size) {
  if (!answered) return kStandinNoAnswer;
  if (size == 0) return kStandinNotImplemented;
  if (reply[0] == 0) return kStandinSuccess;
  if (reply[0] == 1) return kStandinError;
  return kStandinUndecodable;
}

const char* AnswerText(StandinCallAnswer answer) {
  switch (answer) {
    case kStandinSuccess: return "success";
    case kStandinError: return "error";
    case kStandinNotImplemented: return "not implemented";
    case kStandinNoAnswer: return "no answer";
    case kStandinUndecodable: return "undecodable";
  }
  return "undecodable";
}

// Sends "channel method" to the engine of |view| as the application and
// reports the answer. Nothing for an entry that is no such pair.
std::optional<StandinCallAnswer> RunCall(HWND view, const std::string& entry) {
  FlutterDesktopEngineRef engine = StandinEngineOfView(view);
  std::istringstream words(entry);
  std::string channel;
  std::string method;
  if (engine == nullptr || !(words >> channel >> method)) {
    return std::nullopt;
  }
  std::vector<uint8_t> message = EncodeCall(method);
  const uint8_t* reply = nullptr;
  size_t reply_size = 0;
  bool answered =
      StandinSendPlatformMessage(engine, channel.c_str(), message.data(),
                                 message.size(), &reply, &reply_size);
  StandinCallAnswer answer = AnswerOf(answered, reply, reply_size);
  Report("call " + channel + " " + method + " -> " + AnswerText(answer));
  return answer;
}

// The start-up calls: the environment's, else the application file's.
std::vector<std::string> StartupCalls(const FlutterDesktopEngine& engine) {
  std::string text;
  char separator = ';';
  if (auto script = Environment(L"ZANDREL_STANDIN_STARTUP")) {
    text = Narrow(*script);
  } else {
    std::ifstream file(engine.aot_library_path.c_str(), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file),
                std::istreambuf_iterator<char>());
    separator = '\n';
  }
  std::vector<std::string> calls;
  std::istringstream entries(text);
  std::string entry;
  while (std::getline(entries, entry, separator)) {
    size_t first = entry.find_first_not_of(" \t\r");
    if (first != std::string::npos && entry[first] != '#') {
      calls.push_back(entry);
    }
  }
  return calls;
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
    PostMessageW(view, kRunStartupScript, 0, 0);
  }
}

void RunStartupScript(HWND view) {
  FlutterDesktopEngineRef engine = StandinEngineOfView(view);
  if (engine == nullptr) {
    return;
  }
  for (const std::string& call : StartupCalls(*engine)) {
    RunCall(view, call);
  }
  Report("ready");
}

LRESULT RunCopyDataCall(HWND view, const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kStandinCopyDataCall ||
      data->lpData == nullptr) {
    return 0;
  }
  std::string entry(static_cast<const char*>(data->lpData), data->cbData);
  std::optional<StandinCallAnswer> answer = RunCall(view, entry);
  return answer ? *answer : 0;
}

}  // namespace standin
