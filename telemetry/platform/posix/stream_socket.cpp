// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/stream_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace nevo::platform {

namespace {
// Probing starts after 60 seconds of silence and repeats every 10; after 6 unanswered probes the
// connection fails, so 60 + 6 × 10 gives the two minutes. Failures to set these options are
// ignored.
void KeepAlive(int fd) {
  const int on = 1;
  const int idle = 60;
  const int interval = 10;
  const int count = 6;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}
}  // namespace

bool LookUpStreamAddresses(const std::string& host, int port, std::vector<StreamAddress>& found, std::string& error,
                           bool numeric_only) {
  addrinfo hints{};
  // AF_UNSPEC takes IPv4 and IPv6 addresses alike, in the order getaddrinfo gives them.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (numeric_only) hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  // The port goes as a decimal service string; getaddrinfo returns its own codes rather than
  // errno, hence gai_strerror.
  const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (lookup != 0) {
    error = ::gai_strerror(lookup);
    return false;
  }
  // Appends to found without clearing it; each sockaddr is copied byte for byte, so it outlives
  // freeaddrinfo.
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
    found.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                     std::vector<unsigned char>(bytes, bytes + a->ai_addrlen)});
  }
  ::freeaddrinfo(list);
  return true;
}

int StartConnecting(const StreamAddress& address, ConnectState& state) {
  state = ConnectState::kFailed;
  const int fd = ::socket(address.family, address.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
  if (fd < 0) return -1;
  KeepAlive(fd);
  // A connect that does not block returns 0 when it is done at once (possible on loopback) and
  // fails with EINPROGRESS while it is under way.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(address.address.data()),
                static_cast<socklen_t>(address.address.size())) == 0) {
    state = ConnectState::kConnected;
    return fd;
  }
  if (errno == EINPROGRESS) {
    state = ConnectState::kUnderWay;
    return fd;
  }
  // errno is saved across close, which may change it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

int ConnectionError(int socket) {
  int status = 0;
  socklen_t length = sizeof status;
  ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &status, &length);
  return status;
}

int WaitForSocket(int socket, bool for_writing, int timeout_ms) {
  pollfd wait{socket, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  return ::poll(&wait, 1, timeout_ms);
}

std::int64_t ReceiveSome(int socket, void* buffer, std::size_t size) { return ::read(socket, buffer, size); }

std::int64_t SendSome(int socket, const void* bytes, std::size_t size) {
  // MSG_NOSIGNAL turns a send to a closed peer into EPIPE without SIGPIPE.
  return ::send(socket, bytes, size, MSG_NOSIGNAL);
}

void CloseSocket(int socket) { ::close(socket); }

int ListenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port is left 0, so bind takes a free port; getsockname then reads which one, in network
  // byte order.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Each step runs only when the one before it succeeded; a failed socket skips close, and errno
  // is kept across close for the caller.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// The listener was made without SOCK_NONBLOCK, so this waits for a connection.
int AcceptConnection(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }


}  // namespace nevo::platform
