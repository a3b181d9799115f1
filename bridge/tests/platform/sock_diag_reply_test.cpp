// Linux: reading the kernel's answer to a sock_diag lookup, from replies
// laid out as the kernel sends them (linux/netlink.h, linux/inet_diag.h),
// each in a buffer of exactly its size.
#include "sock_diag_reply.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zandrel::platform {
namespace {

std::vector<char> record_reply(uint32_t uid) {
  // NLMSG_LENGTH is the 16-byte header plus the payload, with no padding after it: 16 + 72 = 88
  // bytes here, so a read past the record leaves the buffer.
  std::vector<char> bytes(NLMSG_LENGTH(sizeof(inet_diag_msg)));
  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(bytes.size());
  header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  inet_diag_msg record{};
  record.idiag_family = 2;  // AF_INET
  record.idiag_state = 1;   // TCP_ESTABLISHED
  record.idiag_uid = uid;
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + NLMSG_HDRLEN, &record, sizeof record);
  return bytes;
}

std::vector<char> error_reply(int error) {
  std::vector<char> bytes(NLMSG_LENGTH(sizeof(nlmsgerr)));
  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(bytes.size());
  header.nlmsg_type = NLMSG_ERROR;
  nlmsgerr body{};
  // The kernel sends error numbers negated: ENOENT, 2, travels as -2.
  body.error = -error;
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + NLMSG_HDRLEN, &body, sizeof body);
  return bytes;
}

// `bytes` cut to `length`, with a header that says so.
std::vector<char> shortened(std::vector<char> bytes, uint32_t length) {
  // nlmsg_len is the first field of the header, so these four bytes replace it and nothing else.
  std::memcpy(bytes.data(), &length, sizeof length);
  bytes.resize(length);
  return bytes;
}

TEST(SockDiagReply, TheRecordsUidAgainstOursAndTheKernelsErrors) {
  struct Case {
    const char* name;
    std::vector<char> reply;
    PeerUser user;
    const char* detail;
  };
  // One byte is missing while the header still claims the full length: 87 bytes under a header
  // that says 88.
  std::vector<char> cut_record = record_reply(1000);
  cut_record.resize(cut_record.size() - 1);
  std::vector<char> other_type = record_reply(1000);
  // 16 bits wide like nlmsg_type, so the copy leaves the flags that follow it alone. NLMSG_DONE is
  // 3, the number the expected text ends in.
  const uint16_t done = NLMSG_DONE;
  std::memcpy(other_type.data() + offsetof(nlmsghdr, nlmsg_type), &done, sizeof done);
  // The short replies fall short in different ways. In cut_record the header and the buffer
  // disagree; in the shortened record they agree on 84 bytes and it is the record that lacks its
  // last four. An error cut to NLMSG_HDRLEN is a bare header with no room for a code.
  const Case cases[] = {
      {"our uid", record_reply(1000), PeerUser::Same, ""},
      {"another uid", record_reply(65534), PeerUser::Other, ""},
      {"root's", record_reply(0), PeerUser::Other, ""},
      {"no such socket", error_reply(ENOENT), PeerUser::Unlisted, "the kernel lists no such socket"},
      {"another error", error_reply(EACCES), PeerUser::Unreadable, "sock_diag: Permission denied (os error 13)"},
      {"a reply shorter than its header says", cut_record, PeerUser::Unreadable, "sock_diag: reply too short"},
      {"a record too short for its fields", shortened(record_reply(1000), NLMSG_LENGTH(sizeof(inet_diag_msg)) - 4), PeerUser::Unreadable, "sock_diag: reply too short"},
      {"less than a header", std::vector<char>(4), PeerUser::Unreadable, "sock_diag: reply too short"},
      {"an error too short for its code", shortened(error_reply(ENOENT), NLMSG_HDRLEN), PeerUser::Unreadable, "sock_diag: reply too short"},
      {"another message type", other_type, PeerUser::Unreadable, "sock_diag: unexpected reply type 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1000 stands for our own uid, so root's 0 counts as another user. The size is passed
    // explicitly because the replies contain zero bytes.
    const PeerOwner owner = sock_diag_answer(std::string_view(c.reply.data(), c.reply.size()), 1000);
    EXPECT_EQ(owner.user, c.user);
    EXPECT_EQ(owner.detail, c.detail);
  }
}

}  // namespace
}  // namespace zandrel::platform
