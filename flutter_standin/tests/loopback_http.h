// A test's side of an HTTP exchange with the agent endpoint over a real
// 127.0.0.1 socket: the request is sent as the exact bytes given, and the
// answer is read until the server closes the connection.
#ifndef FLUTTER_STANDIN_TESTS_LOOPBACK_HTTP_H_
#define FLUTTER_STANDIN_TESTS_LOOPBACK_HTTP_H_

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <string>

namespace standin_test {

struct HttpAnswer {
  int status = 0;       // 0: no answer (connection failed or closed)
  std::string head;     // status line and headers
  std::string body;
};

class WinsockSession {
 public:
  WinsockSession() { WSAStartup(MAKEWORD(2, 2), &data_); }
  ~WinsockSession() { WSACleanup(); }

 private:
  WSADATA data_;
};

// A connected socket to 127.0.0.1:|port|; INVALID_SOCKET when refused.
inline SOCKET ConnectLoopback(uint16_t port) {
  static WinsockSession session;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

inline bool SendAll(SOCKET s, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

inline HttpAnswer ParseAnswer(const std::string& raw) {
  HttpAnswer answer;
  size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return answer;
  answer.status = std::stoi(raw.substr(9, 3));
  answer.head = raw.substr(0, end);
  answer.body = raw.substr(end + 4);
  return answer;
}

// Reads one answer whose body has a Content-Length (or none, for 204),
// leaving the connection open.
inline HttpAnswer ReadOneAnswer(SOCKET s) {
  std::string raw;
  char chunk[4096];
  size_t body_start = std::string::npos;
  size_t length = 0;
  for (;;) {
    if (body_start == std::string::npos) {
      size_t end = raw.find("\r\n\r\n");
      if (end != std::string::npos) {
        body_start = end + 4;
        std::string head = raw.substr(0, end);
        size_t at = head.find("Content-Length: ");
        length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
      }
    }
    if (body_start != std::string::npos && raw.size() >= body_start + length) {
      return ParseAnswer(raw.substr(0, body_start + length));
    }
    int n = recv(s, chunk, sizeof(chunk), 0);
    if (n <= 0) return ParseAnswer(raw);
    raw.append(chunk, n);
  }
}

// Sends |request| on a new connection and reads everything until the
// server closes it.
inline HttpAnswer Exchange(uint16_t port, const std::string& request) {
  SOCKET s = ConnectLoopback(port);
  if (s == INVALID_SOCKET) return HttpAnswer();
  std::string raw;
  if (SendAll(s, request)) {
    char chunk[4096];
    int n;
    while ((n = recv(s, chunk, sizeof(chunk), 0)) > 0) raw.append(chunk, n);
  }
  closesocket(s);
  return ParseAnswer(raw);
}

// A request as the bridge sends it: POST /api/v1/mcp with the token, closing
// the connection after the answer. |extra_headers| end in CR LF each.
inline std::string McpPost(const std::string& body, const std::string& token,
                           const std::string& extra_headers = "") {
  return "POST /api/v1/mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Authorization: Bearer " + token + "\r\n"
         "Content-Type: application/json\r\n" + extra_headers +
         "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

}  // namespace standin_test

#endif  // FLUTTER_STANDIN_TESTS_LOOPBACK_HTTP_H_
