// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/stream_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <cerrno>

#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

namespace {

// Winsock is started once, at the first use, and left running.
void StartWinsock() {
  // C++ initialises this static once, even when several threads get here first. A failed
  // WSAStartup is not tried again.
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

// A socket handle kept in an int: Windows gives handles that fit in 32 bits.
SOCKET SocketOf(int socket) { return static_cast<SOCKET>(static_cast<unsigned>(socket)); }

// Winsock errors come from WSAGetLastError, not errno. They are mapped through ErrnoOf so that
// callers test errno as they would on POSIX.
int FailWithSocketError() {
  errno = ErrnoOf(static_cast<unsigned long>(::WSAGetLastError()));
  return -1;
}

// Probes begin after 60 s of silence and repeat every 10 s. The WSAIoctl result is ignored: if it
// fails, the socket simply has no probes.
void KeepAlive(SOCKET socket) {
  tcp_keepalive settings{};
  settings.onoff = 1;
  settings.keepalivetime = 60 * 1000;
  settings.keepaliveinterval = 10 * 1000;
  DWORD returned = 0;
  ::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &settings, sizeof settings, nullptr, 0, &returned, nullptr, nullptr);
}

}  // namespace

// Appends to found without clearing it first. Each entry copies the sockaddr bytes, so the
// addrinfo list can be freed here. The port is passed as decimal text, so 8080 becomes "8080".
bool LookUpStreamAddresses(const std::string& host, int port, std::vector<StreamAddress>& found, std::string& error,
                           bool numeric_only) {
  StartWinsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (numeric_only) hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (lookup != 0) {
    // getaddrinfo returns its own error codes, not GetLastError codes, so the message comes from
    // gai_strerrorW.
    error = Utf8Text(::gai_strerrorW(lookup));
    return false;
  }
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
    found.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                     std::vector<unsigned char>(bytes, bytes + a->ai_addrlen)});
  }
  ::freeaddrinfo(list);
  return true;
}

// kUnderWay means the caller must wait for the socket to become writable and then read the outcome
// with ConnectionError.
int StartConnecting(const StreamAddress& address, ConnectState& state) {
  StartWinsock();
  state = ConnectState::kFailed;
  const SOCKET socket = ::WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return FailWithSocketError();
  // Nonblocking mode makes connect return at once instead of waiting for the handshake.
  u_long nonblocking = 1;
  ::ioctlsocket(socket, FIONBIO, &nonblocking);
  KeepAlive(socket);
  const int fd = static_cast<int>(socket);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(address.address.data()),
                static_cast<int>(address.address.size())) == 0) {
    state = ConnectState::kConnected;
    return fd;
  }
  const int code = ::WSAGetLastError();
  // On a nonblocking socket, Winsock usually reports a connect still in progress as
  // WSAEWOULDBLOCK.
  if (code == WSAEWOULDBLOCK || code == WSAEINPROGRESS) {
    state = ConnectState::kUnderWay;
    return fd;
  }
  ::closesocket(socket);
  errno = ErrnoOf(static_cast<unsigned long>(code));
  return -1;
}

// Reads SO_ERROR once the wait ends. A result of 0 means the connect succeeded, since ErrnoOf(0)
// is 0.
int ConnectionError(int socket) {
  int status = 0;
  int length = sizeof status;
  ::getsockopt(SocketOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &length);
  return ErrnoOf(static_cast<unsigned long>(status));
}

int WaitForSocket(int socket, bool for_writing, int timeout_ms) {
  WSAPOLLFD wait{};
  wait.fd = SocketOf(socket);
  wait.events = for_writing ? POLLOUT : POLLIN;
  // Returns 1 when the socket is ready and 0 when the time runs out. A negative timeout waits with
  // no limit.
  const int ready = ::WSAPoll(&wait, 1, timeout_ms);
  if (ready < 0) return FailWithSocketError();
  return ready;
}

std::int64_t ReceiveSome(int socket, void* buffer, std::size_t size) {
  // The length is capped at INT_MAX so the cast to int cannot wrap. A return of 0 means the peer
  // closed the connection in an orderly way.
  const int got = ::recv(SocketOf(socket), static_cast<char*>(buffer), size > INT_MAX ? INT_MAX : static_cast<int>(size), 0);
  if (got == SOCKET_ERROR) return FailWithSocketError();
  return got;
}

std::int64_t SendSome(int socket, const void* bytes, std::size_t size) {
  const int sent =
      ::send(SocketOf(socket), static_cast<const char*>(bytes), size > INT_MAX ? INT_MAX : static_cast<int>(size), 0);
  if (sent == SOCKET_ERROR) return FailWithSocketError();
  return sent;
}

void CloseSocket(int socket) { ::closesocket(SocketOf(socket)); }

int ListenOnLoopback(int& port) {
  StartWinsock();
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // All four steps share one error path. The code is read before closesocket, which could
  // overwrite it.
  if (socket == INVALID_SOCKET || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket, 4) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int code = ::WSAGetLastError();
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    errno = ErrnoOf(static_cast<unsigned long>(code));
    return -1;
  }
  port = ntohs(address.sin_port);
  return static_cast<int>(socket);
}

int AcceptConnection(int listener) {
  // The listener is never made nonblocking here, so accept blocks until a client connects.
  const SOCKET socket = ::accept(SocketOf(listener), nullptr, nullptr);
  if (socket == INVALID_SOCKET) return FailWithSocketError();
  return static_cast<int>(socket);
}


}  // namespace nevo::platform
