// Windows: the owner of the other end is the process the TCP table names
// for the row whose local end is our peer and whose remote end is our socket
// (GetExtendedTcpTable with owning process ids), and that process's user is
// its token's user SID, compared with our own token's. A process of the same
// user that runs elevated is read with the least right that names its user
// (PROCESS_QUERY_LIMITED_INFORMATION, then TOKEN_QUERY); where Windows
// refuses either, the answer is Unreadable and the connection is refused.
//
// Wine (8.0, measured) fills the table from the host's own and names a
// process only for a socket whose descriptor that Wine process holds
// itself: the accepted end of a Wine program's connection shows process 0,
// a program that is no Windows program always does, and so does our own
// end until an option is set on it or it has carried a byte. Reading the
// table there costs 10 to 300 ms (it grows with every connection on the
// host), against about 1 ms for a whole exchange. So when our own fresh end
// shows no process either (the socket files ask before setting any option),
// the system names no owners at all, and that is remembered for the
// process: later connections are Unlisted without reading the table.
// Windows names the owning process of every live connection, ours first.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "core/error.h"
#include "platform/os_error.h"
#include "platform/peer_owner.h"
#include "win_owned.h"

namespace zandrel::platform {
namespace {

// A DWORD of the table holding a port: network byte order in its low bytes.
uint16_t table_port(DWORD port) { return ntohs(static_cast<u_short>(port)); }

// Rows in these states are no live connection: nobody owns them any more.
bool is_live(DWORD state) {
  return state != MIB_TCP_STATE_CLOSED && state != MIB_TCP_STATE_LISTEN &&
         state != MIB_TCP_STATE_TIME_WAIT && state != MIB_TCP_STATE_DELETE_TCB;
}

// The table of `family` (AF_INET or AF_INET6) as the system's bytes, grown
// until it fits (connections may open between the two calls).
Result<std::vector<char>> tcp_table(ULONG family) {
  DWORD size = 0;
  std::vector<char> table;
  for (;;) {
    // Connections only: the row sought is never a listener's.
    const DWORD rc = ::GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, /*bOrder=*/FALSE,
                                           family, TCP_TABLE_OWNER_PID_CONNECTIONS, /*Reserved=*/0);
    if (rc == NO_ERROR) return table;
    if (rc != ERROR_INSUFFICIENT_BUFFER) return BridgeError("GetExtendedTcpTable: " + os_error_text(static_cast<long>(rc)));
    table.assign(size, 0);
  }
}

Status append_rows(ULONG family, std::vector<TcpTableRow>& rows) {
  auto table = tcp_table(family);
  if (!table) return std::move(table).error();
  if (table->empty()) return {};
  if (family == AF_INET) {
    const auto* t = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table->data());
    for (DWORD i = 0; i < t->dwNumEntries; i++) {
      const MIB_TCPROW_OWNER_PID& r = t->table[i];
      if (!is_live(r.dwState)) continue;
      uint8_t local[4], remote[4];
      std::memcpy(local, &r.dwLocalAddr, 4);
      std::memcpy(remote, &r.dwRemoteAddr, 4);
      rows.push_back({tcp_end_v4(local, table_port(r.dwLocalPort)),
                      tcp_end_v4(remote, table_port(r.dwRemotePort)), r.dwOwningPid});
    }
  } else {
    const auto* t = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table->data());
    for (DWORD i = 0; i < t->dwNumEntries; i++) {
      const MIB_TCP6ROW_OWNER_PID& r = t->table[i];
      if (!is_live(r.dwState)) continue;
      rows.push_back({tcp_end_v6(r.ucLocalAddr, table_port(r.dwLocalPort)),
                      tcp_end_v6(r.ucRemoteAddr, table_port(r.dwRemotePort)), r.dwOwningPid});
    }
  }
  return {};
}

// The user SID of `token`, or the failing call and its error.
Result<std::vector<char>> token_user(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> user(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
    return BridgeError("GetTokenInformation: " + os_error_text(static_cast<long>(::GetLastError())));
  }
  return user;
}

PSID sid_of(std::vector<char>& token_user) {
  return reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid;
}

// The bridge's own user, read once.
Result<std::vector<char>>& own_user() {
  static Result<std::vector<char>> user = []() -> Result<std::vector<char>> {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return BridgeError("OpenProcessToken: " + os_error_text(static_cast<long>(::GetLastError())));
    }
    ScopedHandle owned(token);
    return token_user(owned.get());
  }();
  return user;
}

// Set once our own fresh end was seen without a process (see the top).
bool system_names_no_owners = false;

PeerOwner unreadable(const char* call) {
  return {PeerUser::Unreadable, std::string(call) + ": " + os_error_text(static_cast<long>(::GetLastError()))};
}

}  // namespace

bool system_names_owners() { return !system_names_no_owners; }

PeerOwner peer_owner(const TcpEnd& peer, const TcpEnd& ours) {
  if (system_names_no_owners) return {PeerUser::Unlisted, "the system names no process for connections"};
  std::vector<TcpTableRow> rows;
  Status listed = append_rows(peer.v6 ? AF_INET6 : AF_INET, rows);
  if (!listed) return {PeerUser::Unreadable, listed.error().full()};
  const std::optional<uint32_t> pid = connection_owner(rows, peer, ours);
  if (!pid) return {PeerUser::Unlisted, "the TCP table has no row for the connection"};
  if (*pid == 0) {
    if (connection_owner(rows, ours, peer) == 0U) system_names_no_owners = true;
    return {PeerUser::Unlisted, "the TCP table names no process for the connection"};
  }
  if (*pid == ::GetCurrentProcessId()) return {PeerUser::Same, {}};

  ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, /*bInheritHandle=*/FALSE, *pid));
  if (!process.valid()) return unreadable("OpenProcess");
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process.get(), TOKEN_QUERY, &token)) return unreadable("OpenProcessToken");
  ScopedHandle owned_token(token);
  auto theirs = token_user(owned_token.get());
  if (!theirs) return {PeerUser::Unreadable, theirs.error().full()};
  auto& mine = own_user();
  if (!mine) return {PeerUser::Unreadable, mine.error().full()};
  const bool same = ::EqualSid(sid_of(*theirs), sid_of(*mine)) != FALSE;
  return {same ? PeerUser::Same : PeerUser::Other, {}};
}

}  // namespace zandrel::platform
