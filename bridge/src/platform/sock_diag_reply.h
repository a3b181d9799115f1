// Linux: the kernel's answer to a sock_diag lookup of one TCP socket, read
// from its bytes alone so that tests can feed recorded answers. Private to
// the platform layer (peer_owner_posix.cpp and its tests).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/peer_owner.h"

namespace zandrel::platform {

// `reply`: what one recv() on the NETLINK_SOCK_DIAG socket gave for an exact
// lookup (SOCK_DIAG_BY_FAMILY without NLM_F_DUMP). The socket's record
// (inet_diag_msg): Same when its uid is `our_uid`, else Other. The kernel's
// "no such socket" (an NLMSG_ERROR of ENOENT): Unlisted. Any other error, or
// bytes too short for what they announce: Unreadable, saying which.
PeerOwner sock_diag_answer(std::string_view reply, uint32_t our_uid);

}  // namespace zandrel::platform
