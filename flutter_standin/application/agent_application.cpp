/*
 * Puts a list of notes, which agents can change, into the window of a Flutter engine's view.
 * Starting obtains a token from secure storage, starts the endpoint, records the application under
 * its engine and then replaces the view's window procedure. Messages go from the endpoint to the
 * server; a change to the notes comes back as a posted window message that leads to a repaint.
 * Detach undoes all this, either on request or when the window is destroyed. The C functions at
 * the end wrap starting and stopping and expose the lines last painted.
 */
#include "agent_application.h"

#include <windows.h>

#include <flutter/encodable_value.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_method_codec.h>

#include <map>
#include <memory>
#include <optional>

#include "agent_endpoint.h"
#include "agent_token.h"
#include "mcp_server.h"
#include "notes_model.h"
#include "report.h"
#include "standin/agent_application.h"
#include "standin/control.h"
#include "windows_error.h"

namespace standin_app {
namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using standin::Failure;
using standin::Result;

constexpr wchar_t kHeading[] = L"Zandrel Notes (stand-in engine)";
// Posted to the view by whichever thread changed the notes.
constexpr UINT kNotesChanged = WM_APP + 0x52;
// The window property that holds the engine, through which the window procedure finds its
// Application.
constexpr wchar_t kApplicationProperty[] = L"ZandrelStandinAgentApplication";

// Members are destroyed in reverse order, so the endpoint and the server go before the notes the
// server was built on. The object must stay at one address, since the endpoint's handler keeps a
// raw pointer to it; the map therefore owns it through a unique_ptr.
struct Application {
  NotesModel notes;
  McpServer server{notes};
  std::unique_ptr<AgentEndpoint> endpoint;
  HWND view = nullptr;
  // The procedure the view had before, called for messages not handled here and put back by
  // Detach.
  WNDPROC view_procedure = nullptr;
  std::vector<std::string> painted;
  // The lines last written to the run's report: the view starts with the
  // heading alone, so only what agents change is reported.
  std::vector<std::string> reported = {standin::ToUtf8(kHeading)};
};

std::map<FlutterDesktopEngineRef, std::unique_ptr<Application>>& Running() {
  // Allocated once and never deleted, so the map outlives static destruction and stays usable for
  // late window messages.
  static auto* running =
      new std::map<FlutterDesktopEngineRef, std::unique_ptr<Application>>();
  return *running;
}

// What the secure-storage plugin answered.
struct StorageAnswer {
  bool success = false;
  EncodableValue value;
  std::string error;  // "<code>: <message>" or how the call failed
};

// Makes one method call on the storage channel and returns its outcome. `success` stays false
// unless the success callback runs; the other ways out fill in `error` instead.
StorageAnswer CallSecureStorage(FlutterDesktopEngineRef engine,
                                const std::string& method,
                                EncodableMap arguments) {
  const flutter::StandardMethodCodec& codec =
      flutter::StandardMethodCodec::GetInstance();
  auto message = codec.EncodeMethodCall(flutter::MethodCall<EncodableValue>(
      method, std::make_unique<EncodableValue>(std::move(arguments))));
  StorageAnswer answer;
  const uint8_t* reply = nullptr;
  size_t reply_size = 0;
  if (!StandinSendPlatformMessage(engine, kSecureStorageChannel,
                                  message->data(), message->size(), &reply,
                                  &reply_size)) {
    answer.error = "no answer on the channel";
    return answer;
  }
  flutter::MethodResultFunctions<EncodableValue> result(
      [&answer](const EncodableValue* value) {
        answer.success = true;
        // A success without a value leaves `value` null, which ObtainToken takes as nothing
        // stored.
        if (value != nullptr) answer.value = *value;
      },
      [&answer](const std::string& code, const std::string& text,
                const EncodableValue*) { answer.error = code + ": " + text; },
      [&answer]() { answer.error = "not implemented"; });
  // Decoding runs one of the three callbacks before it returns, so their references to the local
  // `answer` are still valid.
  if (!codec.DecodeAndProcessResponseEnvelope(reply, reply_size, &result)) {
    answer.error = "an undecodable answer";
  }
  return answer;
}

// The stored token; a new one, stored first, when there is none. An empty
// stored token counts as none: it would admit any caller.
Result<std::string> ObtainToken(FlutterDesktopEngineRef engine) {
  const std::string context = "agent token from secure storage";
  StorageAnswer read = CallSecureStorage(
      engine, "read", {{EncodableValue("key"), EncodableValue(kTokenKey)}});
  if (!read.success) return Failure{context + ": read: " + read.error};
  const auto* stored = std::get_if<std::string>(&read.value);
  if (stored != nullptr && !stored->empty()) return *stored;
  // An empty string or a null goes on to a new token. A value of another type is reported and not
  // overwritten.
  if (stored == nullptr && !read.value.IsNull()) {
    return Failure{context + ": read: not a string"};
  }
  Result<std::string> token = NewAgentToken();
  if (!token.ok()) return token.Wrap(context);
  // The token is handed out only once it is stored, so that the next start can read back the one
  // callers were given.
  StorageAnswer written = CallSecureStorage(
      engine, "write",
      {{EncodableValue("key"), EncodableValue(kTokenKey)},
       {EncodableValue("value"), EncodableValue(token.value())}});
  if (!written.success) return Failure{context + ": write: " + written.error};
  return token;
}

std::wstring Wide(const std::string& text) { return standin::ToUtf16(text); }

// Draws the heading and one line per note title, and records the same texts in `painted`, so the C
// functions can tell what the window shows.
void PaintNotes(HWND window, Application& application) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH background = CreateSolidBrush(RGB(0x1f, 0x4e, 0x5a));
  FillRect(dc, &client, background);
  // The brush is made anew for each paint and would leak a GDI handle each time if kept.
  DeleteObject(background);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0xff, 0xff, 0xff));
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  // With a text height of 16 and no external leading this gives 20, so the lines start at 16, 36,
  // 56 and so on.
  int line_height = metrics.tmHeight + metrics.tmExternalLeading + 4;

  application.painted.clear();
  std::vector<std::wstring> lines = {kHeading};
  application.painted.push_back(standin::ToUtf8(kHeading));
  for (const Note& note : application.notes.All()) {
    lines.push_back(Wide(note.title));
    application.painted.push_back(note.title);
  }
  if (application.painted != application.reported) {
    application.reported = application.painted;
    std::string report = "painted";
    for (const std::string& text : application.painted) {
      report += " [" + text + "]";
    }
    standin::Report(report);
  }
  RECT line = client;
  line.left += 16;
  line.top += 16;
  for (const std::wstring& text : lines) {
    line.bottom = line.top + line_height;
    // DT_NOPREFIX draws an "&" in a title as it is, not as an underline; a title too wide for the
    // window ends in an ellipsis.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    line.top = line.bottom;
  }
  EndPaint(window, &paint);
}

// Does nothing for an engine without an application, so a stop after the window's destruction, or
// a second stop, has no effect.
void Detach(FlutterDesktopEngineRef engine) {
  auto found = Running().find(engine);
  if (found == Running().end()) return;
  Application& application = *found->second;
  // First the threads that might still post to the view.
  application.endpoint->Stop();
  // Restoring the procedure comes before the erase, because the old one is known only to the
  // Application.
  if (IsWindow(application.view)) {
    SetWindowLongPtrW(application.view, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(application.view_procedure));
    RemovePropW(application.view, kApplicationProperty);
    InvalidateRect(application.view, nullptr, FALSE);
  }
  // Destroys the Application; the reference above must not be used after this.
  Running().erase(found);
}

LRESULT CALLBACK NotesViewProc(HWND window, UINT message, WPARAM wparam,
                               LPARAM lparam) noexcept {
  auto engine = static_cast<FlutterDesktopEngineRef>(
      GetPropW(window, kApplicationProperty));
  auto found = Running().find(engine);
  // Without an Application the earlier procedure is unknown, so the system's default handles the
  // message.
  if (found == Running().end()) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  Application& application = *found->second;
  // Copied now because Detach, in the WM_DESTROY case, destroys the Application while the call at
  // the end still needs this pointer.
  WNDPROC previous = application.view_procedure;
  switch (message) {
    case WM_PAINT:
      // The message isn't passed on, or the earlier procedure could paint as well.
      PaintNotes(window, application);
      return 0;
    case kNotesChanged:
      // Only marks the window as needing paint, so several quick changes can end in a single
      // repaint.
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_DESTROY:
      // Leaves the switch rather than returning, so the earlier procedure still gets its own
      // WM_DESTROY.
      Detach(engine);
      break;
  }
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

}  // namespace

// The steps that can fail come before the map and the window are touched. A failed start therefore
// leaves nothing to detach, though a new token may already be in storage.
Result<uint16_t> StartAgentApplication(FlutterDesktopEngineRef engine,
                                       const AgentSettings& settings) {
  if (Running().count(engine) != 0) {
    return Failure{"the agent side already runs on this engine"};
  }
  FlutterDesktopViewControllerRef controller = StandinControllerOfEngine(engine);
  HWND view = controller != nullptr
                  ? FlutterDesktopViewGetHWND(
                        FlutterDesktopViewControllerGetView(controller))
                  : nullptr;
  if (view == nullptr) return Failure{"the engine has no view"};
  Result<std::string> token = ObtainToken(engine);
  if (!token.ok()) return Failure{token.error()};

  auto application = std::make_unique<Application>();
  application->view = view;
  Application* raw = application.get();
  EndpointSettings endpoint_settings;
  endpoint_settings.port = settings.port;
  endpoint_settings.token = std::move(token.value());
  // `raw` stays valid after the unique_ptr moves into the map, as the object itself doesn't move,
  // and Detach stops the endpoint before destroying it.
  endpoint_settings.handle_message = [raw](std::string_view message) {
    return raw->server.Handle(message);
  };
  // Set before the endpoint starts, so a first change by an agent isn't missed. Posting only
  // queues the message, so the changing thread doesn't wait for the view.
  application->notes.SetChangeListener(
      [view] { PostMessageW(view, kNotesChanged, 0, 0); });
  auto endpoint = AgentEndpoint::Start(std::move(endpoint_settings));
  if (!endpoint.ok()) return endpoint.Wrap("agent endpoint");
  application->endpoint = std::move(endpoint.value());
  uint16_t port = application->endpoint->port();

  Running()[engine] = std::move(application);
  // The map entry and this property must be in place before the procedure is replaced, since
  // NotesViewProc needs both to find the Application.
  SetPropW(view, kApplicationProperty, engine);
  raw->view_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotesViewProc)));
  InvalidateRect(view, nullptr, FALSE);
  return port;
}

void StopAgentApplication(FlutterDesktopEngineRef engine) { Detach(engine); }

}  // namespace standin_app

extern "C" {

// Both out pointers are written on success and on failure, so neither may be null. The error text
// is empty on success and lives in a static string, valid until the next call changes it; the port
// is 0 on failure.
bool StandinStartAgentApplication(FlutterDesktopEngineRef engine,
                                  uint16_t port,
                                  uint16_t* bound_port,
                                  const char** error) {
  static std::string* last_error = new std::string();
  standin_app::AgentSettings settings;
  settings.port = port;
  auto started = standin_app::StartAgentApplication(engine, settings);
  if (started.ok()) {
    last_error->clear();
  } else {
    *last_error = started.error();
  }
  *error = last_error->c_str();
  *bound_port = started.ok() ? started.value() : 0;
  return started.ok();
}

void StandinStopAgentApplication(FlutterDesktopEngineRef engine) {
  standin_app::StopAgentApplication(engine);
}

// Counts the lines of the last paint, heading included; 0 before the first paint or for an unknown
// engine.
size_t StandinAgentPaintedLineCount(FlutterDesktopEngineRef engine) {
  auto found = standin_app::Running().find(engine);
  return found != standin_app::Running().end() ? found->second->painted.size()
                                               : 0;
}

// The returned text belongs to the Application and holds only until the next paint or detach, so
// callers must copy what they keep. An unknown engine or an index past the end gives null.
const char* StandinAgentPaintedLine(FlutterDesktopEngineRef engine,
                                    size_t index) {
  auto found = standin_app::Running().find(engine);
  if (found == standin_app::Running().end()) return nullptr;
  const auto& painted = found->second->painted;
  return index < painted.size() ? painted[index].c_str() : nullptr;
}

}  // extern "C"
