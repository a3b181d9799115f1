// Stand-in of flutter_secure_storage_windows_plugin.dll: the application
// keeps its secrets (the agent API token among them) through this plugin,
// and the agent bridge reads the file it writes, so the stand-in does the
// real work. Channel "flutter_secure_storage", standard method codec:
//   "read"    {"key": string}                 -> the value, or null
//   "write"   {"key": string, "value": string} -> null
//   "delete"  {"key": string}                 -> null (also when absent)
//   "readAll" (no arguments)                   -> {name: value} of all entries
// Errors: "bad_arguments" (a key or value missing, not a string, or not
// UTF-8), "not_a_string" (the entry holds another JSON value),
// "store_unreadable" (the existing file cannot be read, decrypted or parsed;
// it is left as it is and every call fails until it is mended, so the
// user's secrets are never overwritten), "store_write_failed". Other methods
// are not implemented. The file is described in secure_store_file.h.
#include <flutter_secure_storage_windows/flutter_secure_storage_windows_plugin.h>

#include <boost/json/object.hpp>
#include <flutter/encodable_value.h>
#include <flutter/standard_method_codec.h>
#include <flutter_windows.h>
#include <standin/control.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "method_call_reply.h"
#include "secure_store_file.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;
using standin_plugin::DecodeCallOrReply;
using standin_plugin::Reply;

constexpr char kChannel[] = "flutter_secure_storage";

// The entries as last read or written; loaded on first use.
struct Store {
  std::optional<boost::json::object> entries;
};

std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<Store>>& Stores() {
  static auto* stores =
      new std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<Store>>();
  return *stores;
}

bool IsUtf8(const std::string& text) {
  return text.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

// The string argument |name|, when present and UTF-8.
std::optional<std::string> StringArgument(const EncodableValue* arguments,
                                          const char* name) {
  const auto* map =
      arguments != nullptr ? std::get_if<EncodableMap>(arguments) : nullptr;
  if (map == nullptr) return std::nullopt;
  auto found = map->find(EncodableValue(name));
  if (found == map->end()) return std::nullopt;
  const auto* text = std::get_if<std::string>(&found->second);
  if (text == nullptr || !IsUtf8(*text)) return std::nullopt;
  return *text;
}

class Answer {
 public:
  Answer(FlutterDesktopMessengerRef messenger,
         const FlutterDesktopMessage* message)
      : messenger_(messenger), message_(message) {}

  void Success(const EncodableValue& value = EncodableValue()) {
    auto bytes = Codec().EncodeSuccessEnvelope(&value);
    Reply(messenger_, message_, bytes.get());
  }
  void Error(const std::string& code, const std::string& text) {
    auto bytes = Codec().EncodeErrorEnvelope(code, text);
    Reply(messenger_, message_, bytes.get());
  }

 private:
  static const flutter::StandardMethodCodec& Codec() {
    return flutter::StandardMethodCodec::GetInstance();
  }
  FlutterDesktopMessengerRef messenger_;
  const FlutterDesktopMessage* message_;
};

// Writes |entries| to the file and keeps them as the store's content.
void Save(Store& store, boost::json::object entries, Answer& answer) {
  auto path = standin_store::StorePath();
  if (!path.ok()) return answer.Error("store_write_failed", path.error());
  standin::Status saved = standin_store::SaveStore(path.value(), entries);
  if (!saved.ok()) return answer.Error("store_write_failed", saved.error());
  store.entries = std::move(entries);
  answer.Success();
}

void HandleMessage(FlutterDesktopMessengerRef messenger,
                   const FlutterDesktopMessage* message,
                   void* user_data) {
  auto registrar = static_cast<FlutterDesktopPluginRegistrarRef>(user_data);
  auto call = DecodeCallOrReply(messenger, message, kChannel);
  if (!call) return;
  const std::string& method = call->method_name();
  if (method != "read" && method != "write" && method != "delete" &&
      method != "readAll") {
    Reply(messenger, message, nullptr);
    return;
  }
  Answer answer(messenger, message);
  auto registered = Stores().find(registrar);
  if (registered == Stores().end()) {
    return answer.Error("store_unreadable", "the plugin is not registered");
  }
  Store& store = *registered->second;
  if (!store.entries) {
    auto path = standin_store::StorePath();
    if (!path.ok()) return answer.Error("store_unreadable", path.error());
    auto loaded = standin_store::LoadStore(path.value());
    if (!loaded.ok()) return answer.Error("store_unreadable", loaded.error());
    store.entries = std::move(loaded.value());
  }
  const boost::json::object& entries = *store.entries;

  if (method == "readAll") {
    EncodableMap all;
    for (const auto& entry : entries) {
      if (entry.value().is_string()) {
        all[EncodableValue(std::string(entry.key()))] =
            EncodableValue(std::string(entry.value().get_string()));
      }
    }
    return answer.Success(EncodableValue(std::move(all)));
  }
  std::optional<std::string> key = StringArgument(call->arguments(), "key");
  if (!key) return answer.Error("bad_arguments", "a string \"key\" is required");
  if (method == "read") {
    auto found = entries.find(*key);
    if (found == entries.end()) return answer.Success();
    if (!found->value().is_string()) {
      return answer.Error("not_a_string", "the entry is not a string");
    }
    return answer.Success(
        EncodableValue(std::string(found->value().get_string())));
  }
  boost::json::object changed = entries;
  if (method == "delete") {
    if (changed.erase(*key) == 0) return answer.Success();
    return Save(store, std::move(changed), answer);
  }
  std::optional<std::string> value = StringArgument(call->arguments(), "value");
  if (!value) {
    return answer.Error("bad_arguments", "a string \"value\" is required");
  }
  changed[*key] = *value;
  Save(store, std::move(changed), answer);
}

void OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar) {
  Stores().erase(registrar);
}

}  // namespace

void FlutterSecureStorageWindowsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar) {
  StandinRecordRegistration(registrar,
                            "flutter_secure_storage_windows_plugin.dll");
  Stores()[registrar] = std::make_unique<Store>();
  FlutterDesktopPluginRegistrarSetDestructionHandler(registrar,
                                                     &OnRegistrarDestroyed);
  FlutterDesktopMessengerSetCallback(
      FlutterDesktopPluginRegistrarGetMessenger(registrar), kChannel,
      &HandleMessage, registrar);
}
