// Linux: the owner of the other end comes from the kernel's socket table
// through sock_diag netlink, in one exact lookup of the connection's four
// addresses and ports. The kernel finds the row in its own hash table (the
// socket our bytes would be delivered to) and sends one record with the
// owning uid, so the cost does not grow with the number of sockets on the
// machine, as reading and parsing the text of /proc/net/tcp and tcp6 would.
// A connection whose other end has not yet been accepted is still listed
// (as a request socket or an accepted one waiting in the queue) with its
// listener's uid.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os_error.h"
#include "platform/peer_owner.h"
#include "sock_diag_reply.h"

namespace zandrel::platform {

PeerOwner sock_diag_answer(std::string_view reply, uint32_t our_uid) {
  nlmsghdr header{};
  if (reply.size() < sizeof header) return {PeerUser::Unreadable, "sock_diag: reply too short"};
  std::memcpy(&header, reply.data(), sizeof header);
  if (header.nlmsg_len < sizeof header || header.nlmsg_len > reply.size()) {
    return {PeerUser::Unreadable, "sock_diag: reply too short"};
  }
  if (header.nlmsg_type == NLMSG_ERROR) {
    nlmsgerr error{};
    if (header.nlmsg_len < NLMSG_LENGTH(sizeof error)) {
      return {PeerUser::Unreadable, "sock_diag: reply too short"};
    }
    std::memcpy(&error, reply.data() + NLMSG_HDRLEN, sizeof error);
    if (error.error == -ENOENT) return {PeerUser::Unlisted, "the kernel lists no such socket"};
    return {PeerUser::Unreadable, "sock_diag: " + os_error_text(-static_cast<long>(error.error))};
  }
  inet_diag_msg record{};
  if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY) {
    return {PeerUser::Unreadable, "sock_diag: unexpected reply type " + std::to_string(header.nlmsg_type)};
  }
  if (header.nlmsg_len < NLMSG_LENGTH(sizeof record)) {
    return {PeerUser::Unreadable, "sock_diag: reply too short"};
  }
  std::memcpy(&record, reply.data() + NLMSG_HDRLEN, sizeof record);
  return {record.idiag_uid == our_uid ? PeerUser::Same : PeerUser::Other, {}};
}

namespace {

PeerOwner failed_call(const char* call, int code) {
  return {PeerUser::Unreadable, std::string("sock_diag ") + call + ": " + os_error_text(code)};
}

// The process's one netlink socket for these lookups, opened on the first
// and kept: opening and closing one costs two more system calls, as much as
// the lookup itself. Lookups take turns on it.
class DiagSocket {
 public:
  // The socket, opened when it is not; -1 with errno set when it cannot be.
  int get() {
    if (fd_ < 0) fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    return fd_;
  }
  // After a failure the next lookup starts on a fresh socket, so that no
  // late answer to this one can be taken for its own.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::mutex& turn() { return turn_; }

 private:
  int fd_ = -1;
  std::mutex turn_;
};

DiagSocket& diag_socket() {
  // Never destroyed: a lookup may still run while the process ends.
  static auto* const socket = new DiagSocket();
  return *socket;
}

// One lookup on `fd`; the failing call's answer, or the kernel's reply in
// `reply`.
std::optional<PeerOwner> ask(int fd, const void* request, size_t size, std::string& reply) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(fd, request, size, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return failed_call("send", errno);
  // The kernel answers within the send, so the answer is there to take
  // without waiting.
  alignas(nlmsghdr) char buffer[8192];
  ssize_t got;
  do {
    got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return failed_call("recv", errno);
  reply.assign(buffer, static_cast<size_t>(got));
  return std::nullopt;
}

}  // namespace

// The kernel names the owning uid of every socket it lists.
bool system_names_owners() { return true; }

PeerOwner peer_owner(const TcpEnd& peer, const TcpEnd& ours) {
  struct Request {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = peer.v6 ? AF_INET6 : AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  // The row as its owner sees it: its source is our peer, its destination us.
  request.body.id.idiag_sport = htons(peer.port);
  request.body.id.idiag_dport = htons(ours.port);
  const size_t address_size = peer.v6 ? 16 : 4;
  std::memcpy(request.body.id.idiag_src, peer.address.data(), address_size);
  std::memcpy(request.body.id.idiag_dst, ours.address.data(), address_size);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  DiagSocket& diag = diag_socket();
  const std::lock_guard<std::mutex> turn(diag.turn());
  const int fd = diag.get();
  if (fd < 0) return failed_call("socket", errno);
  std::string reply;
  if (auto failed = ask(fd, &request, sizeof request, reply)) {
    diag.reset();
    return std::move(*failed);
  }
  return sock_diag_answer(reply, ::geteuid());
}

}  // namespace zandrel::platform
