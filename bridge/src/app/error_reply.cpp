#include "app/error_reply.h"

#include "app/exchange.h"
#include "core/utf8.h"

namespace zandrel {

namespace {

// A reply is written in pieces of about this size, and a piece of text is
// escaped this many bytes at a time: an escaped byte takes at most six, so
// the pieces never outgrow twice this size.
constexpr size_t kPiece = size_t{64} * 1024;
constexpr size_t kEscapedAtOnce = kPiece / 6;

// The reply's text before its message: the members in the writer's order
// (ascending byte order of their names), the error's first.
std::string reply_head() {
  std::string out = "{\"error\":{\"code\":";
  json::write(json::Value(FORWARD_ERROR_CODE), out);
  out += ",\"message\":\"";
  json::append_string_content(FORWARD_ERROR_PREFIX, out);
  return out;
}

// The reply's text after its message: the id and the version.
std::string reply_tail(std::string_view message) {
  std::string out = "\"},\"id\":";
  json::write(request_id_of(message), out);
  out += ",\"jsonrpc\":\"2.0\"}";
  return out;
}

}  // namespace

json::Value request_id_of(std::string_view message) {
  auto parsed = json::parse(message);
  if (!parsed.ok() || !parsed.value().is_object()) return nullptr;
  const json::Object& members = parsed.value().as_object();
  const auto id = members.find("id");
  if (id == members.end()) return nullptr;
  return id->second;
}

std::string build_error_reply(std::string_view message, const BridgeError& error) {
  std::string out = reply_head();
  json::append_string_content(error.outermost(), out);
  out += reply_tail(message);
  return out;
}

Status write_refused_reply(std::string_view message, int status, std::string_view body,
                           const std::function<Status(std::string_view)>& write) {
  const std::string_view text = trim_unicode_whitespace(body);
  const std::string tail = reply_tail(message);
  std::string piece = reply_head();
  piece.reserve(2 * kPiece);
  json::append_string_content(backend_status_message(status), piece);
  if (!text.empty()) piece += ": ";

  // From here on nothing is allocated: `piece` never outgrows what it holds.
  Status written;
  for_each_lossy_piece(text, [&](std::string_view run) {
    while (written && !run.empty()) {
      const std::string_view part = run.substr(0, kEscapedAtOnce);
      run.remove_prefix(part.size());
      json::append_string_content(part, piece);
      if (piece.size() >= kPiece) {
        written = write(piece);
        piece.clear();
      }
    }
  });
  if (!written) return written;
  if (Status last = write(piece); !last) return last;
  return write(tail);
}

}  // namespace zandrel
