// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/loopback_server.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "telemetry/platform/stream_socket.h"

namespace nevo::test {

// ListenOnLoopback sets m_port to the port it bound. A negative descriptor means the listen
// failed, and errno then gives the reason.
LoopbackServer::LoopbackServer() {
  m_fd = platform::ListenOnLoopback(m_port);
  if (m_fd < 0) throw std::runtime_error(std::string("no loopback server: ") + std::strerror(errno));
}

// Accepted connections are closed here together with the listener, so tests need not close what
// Accept returned.
LoopbackServer::~LoopbackServer() {
  for (const int fd : m_clients) platform::CloseSocket(fd);
  platform::CloseSocket(m_fd);
}

// Waits for the listener to become readable first, so a quiet port gives -1 after the timeout
// instead of blocking. A failed accept is returned but not recorded.
int LoopbackServer::Accept(std::chrono::milliseconds timeout) {
  if (platform::WaitForSocket(m_fd, false, static_cast<int>(timeout.count())) != 1) return -1;
  const int fd = platform::AcceptConnection(m_fd);
  if (fd >= 0) m_clients.push_back(fd);
  return fd;
}

// Loops because SendSome may write only part. EINTR retries at once, EAGAIN waits up to 10 s for
// room, and any other failure or zero write drops the rest.
void LoopbackServer::Send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::int64_t sent = platform::SendSome(fd, bytes.data(), bytes.size());
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN && platform::WaitForSocket(fd, true, 10000) == 1) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Reads one byte at a time so nothing after the newline is taken from the socket.
std::string LoopbackServer::ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (line.find('\n') == std::string::npos && platform::WaitForSocket(fd, false, 10000) == 1 &&
         platform::ReceiveSome(fd, &c, 1) == 1) {
    line += c;
  }
  return line;
}

}  // namespace nevo::test
