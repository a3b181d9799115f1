#include "platform/peer_owner.h"

#include <algorithm>

namespace zandrel::platform {

TcpEnd tcp_end_v4(const uint8_t* address, uint16_t port) {
  TcpEnd end;
  std::copy_n(address, 4, end.address.begin());
  end.port = port;
  return end;
}

TcpEnd tcp_end_v6(const uint8_t* address, uint16_t port) {
  constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), address)) {
    return tcp_end_v4(address + kMappedPrefix.size(), port);
  }
  TcpEnd end;
  end.v6 = true;
  std::copy_n(address, 16, end.address.begin());
  end.port = port;
  return end;
}

bool is_loopback(const TcpEnd& end) {
  if (!end.v6) return end.address[0] == 127;
  constexpr std::array<uint8_t, 16> kLoopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return end.address == kLoopback;
}

namespace {

// RFC 5952: lower-case hex groups, the longest run of two or more zero
// groups (the first of equal runs) written "::".
std::string ipv6_text(const std::array<uint8_t, 16>& a) {
  int groups[8];
  for (size_t i = 0; i < 8; i++) groups[i] = (a[2 * i] << 8) | a[2 * i + 1];
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      i++;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) j++;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; i++) {
    if (i == best_start) {
      out += "::";
      i += best_length - 1;
      continue;
    }
    if (!out.empty() && !out.ends_with(':')) out += ':';
    bool leading = true;  // no leading zeros; a zero group is "0"
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (groups[i] >> shift) & 0xf;
      if (leading && digit == 0 && shift > 0) continue;
      leading = false;
      out += kHex[digit];
    }
  }
  return out;
}

}  // namespace

std::string tcp_end_text(const TcpEnd& end) {
  std::string out;
  if (end.v6) {
    out += '[';
    out += ipv6_text(end.address);
    out += ']';
  } else {
    for (int i = 0; i < 4; i++) {
      if (i > 0) out += '.';
      out += std::to_string(end.address[i]);
    }
  }
  out += ':';
  out += std::to_string(end.port);
  return out;
}

std::optional<uint32_t> connection_owner(std::span<const TcpTableRow> rows, const TcpEnd& peer,
                                         const TcpEnd& ours) {
  for (const TcpTableRow& row : rows) {
    if (row.local == peer && row.remote == ours) return row.owner;
  }
  return std::nullopt;
}

std::optional<std::string> peer_refusal(const PeerOwner& owner, const TcpEnd& peer) {
  switch (owner.user) {
    case PeerUser::Same:
      return std::nullopt;
    case PeerUser::Other:
      return "the program listening on " + tcp_end_text(peer) + " belongs to another user";
    case PeerUser::Unreadable:
      return "the user of the program listening on " + tcp_end_text(peer) +
             " cannot be read: " + owner.detail;
    case PeerUser::Unlisted:
      // Accepted. Windows lists every live connection with its owning
      // process and Linux with its owning uid, and no program can take its
      // row out of the table or clear its owner, so another user cannot
      // bring this answer about: it comes from a connection already gone
      // (the first write then fails as it would have), or from a system that
      // names no owners. Wine is one: it shows the application's side of
      // every connection under process 0, a program that is no Windows
      // program too. Refusing would leave the bridge there unable to reach
      // any application at all.
      return std::nullopt;
  }
  // Not reached: every answer is handled above; refused, were one added.
  return "the user of the program listening on " + tcp_end_text(peer) + " cannot be read";
}

}  // namespace zandrel::platform
