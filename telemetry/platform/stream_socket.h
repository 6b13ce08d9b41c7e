// SPDX-License-Identifier: GPL-3.0-or-later
// TCP connections without blocking, in the same terms on every system
// (Winsock on Windows, where a socket is no C runtime descriptor: these
// calls, and only these, take it). Failures return -1 with errno set, as
// the POSIX calls do; a Winsock error is given as its errno counterpart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nevo::platform {

// One address of a host, ready to connect to.
struct StreamAddress {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  std::vector<unsigned char> address;  // a sockaddr of its family
};

// The addresses of host for a TCP connection to port; false with error the
// reason when the name cannot be looked up.
// With numeric_only, only a numeric address is taken (no name is looked
// up, so the call never waits on the network): false for a host name.
bool LookUpStreamAddresses(const std::string& host, int port, std::vector<StreamAddress>& found, std::string& error,
                           bool numeric_only = false);

enum class ConnectState { kFailed, kConnected, kUnderWay };
// A socket that does not block, connecting to address, with keep-alive
// probes so that a peer that vanished without a word (a cable pulled, a
// router restarted) is noticed within about two minutes of silence: the
// socket and its state (kUnderWay: it becomes writable when the connection
// is made or has failed), or -1 and kFailed with errno set.
[[nodiscard]] int StartConnecting(const StreamAddress& address, ConnectState& state);
// The errno of a connection that failed, 0 when it is made.
[[nodiscard]] int ConnectionError(int socket);
// Waits up to timeout_ms (negative: without end) until socket can be read
// (or written, where for_writing): 1 when it can, 0 when the time ran out,
// -1 with errno set.
int WaitForSocket(int socket, bool for_writing, int timeout_ms);
// What is there to read: bytes, 0 when the other side closed, -1 with errno
// set (EAGAIN when nothing is there).
[[nodiscard]] std::int64_t ReceiveSome(int socket, void* buffer, std::size_t size);
// Sends what it can without blocking: bytes sent or -1 with errno set
// (EAGAIN when nothing could go); a peer gone is EPIPE, never a signal.
[[nodiscard]] std::int64_t SendSome(int socket, const void* bytes, std::size_t size);
void CloseSocket(int socket);
// A socket listening on 127.0.0.1 at a free port (given in port), or -1
// with errno set.
[[nodiscard]] int ListenOnLoopback(int& port);
// The next connection to listener, blocking, or -1 with errno set.
[[nodiscard]] int AcceptConnection(int listener);

}  // namespace nevo::platform
