// The few socket calls the tests' loopback server needs, on 127.0.0.1 (and
// ::1 for the tests of the loopback names).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zandrel::testing {

using TestSocket = intptr_t;
inline constexpr TestSocket kNoSocket = -1;

// A listening socket on 127.0.0.1 with a free port, written to `port`, that
// queues up to `backlog` connections not yet accepted (0: one).
TestSocket listen_loopback(uint16_t& port, int backlog = 16);
// A listening socket on ::1 at `port`, or kNoSocket where the system has no
// IPv6 loopback (or the port is taken there).
TestSocket listen_loopback_v6(uint16_t port);
// A connection to 127.0.0.1 at `port`, or kNoSocket when it fails.
TestSocket connect_loopback(uint16_t port);
// The next connection, or kNoSocket when none comes within `wait_ms`.
TestSocket accept_one(TestSocket listener, int wait_ms);
// Bytes received, 0 at the peer's end, -1 on failure; waits at most `wait_ms`
// (then returns -2).
long receive(TestSocket s, char* buffer, size_t size, int wait_ms);
bool send_all(TestSocket s, std::string_view data);
void close_socket(TestSocket s);

// A port on 127.0.0.1 where nothing listens (it was just released).
uint16_t unused_port();

// The system's error code for a connection to such a port being refused.
#ifdef _WIN32
inline constexpr long kRefused = 10061;  // WSAECONNREFUSED
#else
inline constexpr long kRefused = ECONNREFUSED;
#endif

// The endings of the texts the system's resolver gives for a name that does
// not exist (or, on a machine with no name service, that it could not ask).
#ifdef _WIN32
inline constexpr std::string_view kUnknownNameEndings[] = {
    " (os error 11001)",  // WSAHOST_NOT_FOUND
    " (os error 11002)",  // WSATRY_AGAIN
};
#else
inline constexpr std::string_view kUnknownNameEndings[] = {
    "failed to lookup address information: Name or service not known",          // EAI_NONAME
    "failed to lookup address information: Temporary failure in name resolution",  // EAI_AGAIN
    "failed to lookup address information: No address associated with hostname",  // EAI_NODATA
};
#endif

}  // namespace zandrel::testing
