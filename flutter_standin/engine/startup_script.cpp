#include "startup_script.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "agent_application.h"
#include "report.h"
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

// The standard codec's size prefix of a string or list.
void AppendSize(std::vector<uint8_t>& bytes, size_t size) {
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
}

// The encoded null value, and an int64 one (type 4, little-endian).
const std::vector<uint8_t> kNull = {0};
std::vector<uint8_t> Int64Value(int64_t value) {
  const auto bits = static_cast<uint64_t>(value);
  std::vector<uint8_t> bytes = {4};
  for (int shift = 0; shift < 64; shift += 8) {
    bytes.push_back(static_cast<uint8_t>(bits >> shift));
  }
  return bytes;
}

// A method call in the standard codec: the name as a string value (type 7,
// size, UTF-8 bytes), then the encoded arguments value.
std::vector<uint8_t> EncodeCall(const std::string& method,
                                const std::vector<uint8_t>& arguments) {
  std::vector<uint8_t> bytes = {7};
  AppendSize(bytes, method.size());
  bytes.insert(bytes.end(), method.begin(), method.end());
  bytes.insert(bytes.end(), arguments.begin(), arguments.end());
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

constexpr char kOpenSubWindow[] = "open-sub-window";
constexpr char kOnSubWindow[] = "sub-window";
constexpr char kAgentApi[] = "agent-api";
constexpr char kMultiWindowChannel[] = "mixin.one/flutter_multi_window";
// Between the main window's right edge and the sub-window.
constexpr int kSubWindowGap = 10;

struct Answer {
  StandinCallAnswer kind = kStandinNoAnswer;
  std::vector<uint8_t> reply;
};

// Sends |method| with |arguments| on |channel| of |engine| as the
// application would, and reports the answer under |label|.
Answer Call(FlutterDesktopEngineRef engine, const std::string& label,
            const std::string& channel, const std::string& method,
            const std::vector<uint8_t>& arguments) {
  std::vector<uint8_t> message = EncodeCall(method, arguments);
  const uint8_t* reply = nullptr;
  size_t reply_size = 0;
  bool answered =
      StandinSendPlatformMessage(engine, channel.c_str(), message.data(),
                                 message.size(), &reply, &reply_size);
  Answer answer;
  answer.kind = AnswerOf(answered, reply, reply_size);
  Report("call " + label + " " + method + " -> " + AnswerText(answer.kind));
  if (answered) {
    answer.reply.assign(reply, reply + reply_size);
  }
  return answer;
}

// The id in a success answer carrying an int64 (0, type 4, 8 bytes).
std::optional<int64_t> AnsweredId(const Answer& answer) {
  const std::vector<uint8_t>& bytes = answer.reply;
  if (answer.kind != kStandinSuccess || bytes.size() != 10 || bytes[1] != 4) {
    return std::nullopt;
  }
  uint64_t id = 0;
  for (int i = 7; i >= 0; --i) {
    id = (id << 8) | bytes[2 + i];
  }
  return static_cast<int64_t>(id);
}

// Opens a sub-window through the multi-window plugin of |engine|, as the
// application does, puts it to the right of the main window (the top-level
// window holding |view|), top edges aligned, and shows it. Returns its id,
// or nothing when the plugin refused.
std::optional<int64_t> OpenSubWindowBeside(FlutterDesktopEngineRef engine,
                                           HWND view) {
  std::optional<int64_t> id =
      AnsweredId(Call(engine, kMultiWindowChannel, kMultiWindowChannel,
                      "createWindow", kNull));
  if (!id) {
    return std::nullopt;
  }
  RECT main_window;
  GetWindowRect(GetAncestor(view, GA_ROOT), &main_window);
  SetWindowPos(StandinSubWindow(*id), nullptr,
               main_window.right + kSubWindowGap, main_window.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Call(engine, kMultiWindowChannel, kMultiWindowChannel, "show",
       Int64Value(*id));
  return id;
}

// Starts the application's agent side on |engine| with the settings of the
// environment, and reports "agent-api <port> process <id>" (the port it
// listens on and this process's id, for a test or script that has to reach
// the process's windows), or "agent-api failed: <reason>".
StandinCallAnswer StartAgentApi(FlutterDesktopEngineRef engine) {
  standin::Result<uint16_t> port = [&]() -> standin::Result<uint16_t> {
    auto settings = standin_app::AgentSettingsFromEnvironment();
    if (!settings.ok()) return Failure{settings.error()};
    return standin_app::StartAgentApplication(engine, settings.value());
  }();
  if (!port.ok()) {
    Report(std::string(kAgentApi) + " failed: " + port.error());
    return kStandinError;
  }
  Report(std::string(kAgentApi) + " " + std::to_string(port.value()) +
         " process " + std::to_string(GetCurrentProcessId()));
  return kStandinSuccess;
}

// One entry of the application's start-up on the engine of |view|:
// "channel method", "open-sub-window", "sub-window channel method" (on the
// engine of the sub-window opened last, kept in |sub_window_engine|), or
// "agent-api".
// Returns the answer of the call it made, nothing for an entry of no such
// form.
std::optional<StandinCallAnswer> RunEntry(
    HWND view, const std::string& entry,
    FlutterDesktopEngineRef* sub_window_engine) {
  FlutterDesktopEngineRef engine = StandinEngineOfView(view);
  std::istringstream words_in(entry);
  std::vector<std::string> words;
  for (std::string word; words_in >> word;) {
    words.push_back(word);
  }
  if (engine == nullptr) {
    return std::nullopt;
  }
  if (words.size() == 1 && words[0] == kOpenSubWindow) {
    std::optional<int64_t> id = OpenSubWindowBeside(engine, view);
    if (!id) return kStandinError;
    *sub_window_engine = StandinSubWindowEngine(*id);
    return kStandinSuccess;
  }
  if (words.size() == 1 && words[0] == kAgentApi) {
    return StartAgentApi(engine);
  }
  if (words.size() == 3 && words[0] == kOnSubWindow) {
    return Call(*sub_window_engine, "sub-window " + words[1], words[1],
                words[2], kNull)
        .kind;
  }
  if (words.size() == 2) {
    return Call(engine, words[0], words[0], words[1], kNull).kind;
  }
  return std::nullopt;
}

// The start-up entries: the environment's, else the application file's.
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
  // The engine of the sub-window opened last, if any.
  FlutterDesktopEngineRef sub_window_engine = nullptr;
  for (const std::string& entry : StartupCalls(*engine)) {
    RunEntry(view, entry, &sub_window_engine);
  }
  Report("ready");
}

LRESULT RunCopyDataCall(HWND view, const COPYDATASTRUCT* data) {
  if (data == nullptr || data->dwData != kStandinCopyDataCall ||
      data->lpData == nullptr) {
    return 0;
  }
  std::string entry(static_cast<const char*>(data->lpData), data->cbData);
  FlutterDesktopEngineRef sub_window_engine = nullptr;
  std::optional<StandinCallAnswer> answer =
      RunEntry(view, entry, &sub_window_engine);
  return answer ? *answer : 0;
}

}  // namespace standin
