#include "startup_script.h"

#include <cstdint>
#include <cstdio>
#include <optional>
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

std::string AnswerKind(bool answered, const uint8_t* reply, size_t size) {
  if (!answered) return "no answer";
  if (size == 0) return "not implemented";
  if (reply[0] == 0) return "success";
  if (reply[0] == 1) return "error";
  return "undecodable";
}

constexpr char kOpenSubWindow[] = "open-sub-window";
constexpr char kOnSubWindow[] = "sub-window";
constexpr char kMultiWindowChannel[] = "mixin.one/flutter_multi_window";
// Between the main window's right edge and the sub-window.
constexpr int kSubWindowGap = 10;

struct Answer {
  bool answered = false;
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
  Answer answer;
  answer.answered =
      StandinSendPlatformMessage(engine, channel.c_str(), message.data(),
                                 message.size(), &reply, &reply_size);
  Report("call " + label + " " + method + " -> " +
         AnswerKind(answer.answered, reply, reply_size));
  if (answer.answered) {
    answer.reply.assign(reply, reply + reply_size);
  }
  return answer;
}

// The id in a success answer carrying an int64 (0, type 4, 8 bytes).
std::optional<int64_t> AnsweredId(const Answer& answer) {
  const std::vector<uint8_t>& bytes = answer.reply;
  if (!answer.answered || bytes.size() != 10 || bytes[0] != 0 ||
      bytes[1] != 4) {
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
  // The engine of the sub-window the script opened last, if any.
  FlutterDesktopEngineRef sub_window_engine = nullptr;
  std::istringstream script(Narrow(Environment(L"ZANDREL_STANDIN_STARTUP")));
  std::string entry;
  while (std::getline(script, entry, ';')) {
    std::istringstream words_in(entry);
    std::vector<std::string> words;
    for (std::string word; words_in >> word;) {
      words.push_back(word);
    }
    if (words.size() == 1 && words[0] == kOpenSubWindow) {
      std::optional<int64_t> id = OpenSubWindowBeside(engine, view);
      if (id) {
        sub_window_engine = StandinSubWindowEngine(*id);
      }
    } else if (words.size() == 3 && words[0] == kOnSubWindow) {
      Call(sub_window_engine, "sub-window " + words[1], words[1], words[2],
           kNull);
    } else if (words.size() >= 2) {
      Call(engine, words[0], words[0], words[1], kNull);
    }
  }
}

}  // namespace standin
