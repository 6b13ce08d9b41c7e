// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/loopback_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nevo::test {

LoopbackServer::LoopbackServer() {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_fd, 4) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    if (m_fd >= 0) ::close(m_fd);
    throw std::runtime_error(std::string("no loopback server: ") + std::strerror(error));
  }
  m_port = ntohs(address.sin_port);
}

LoopbackServer::~LoopbackServer() {
  for (const int fd : m_clients) ::close(fd);
  ::close(m_fd);
}

int LoopbackServer::Accept(std::chrono::milliseconds timeout) {
  pollfd ready{m_fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return -1;
  const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) m_clients.push_back(fd);
  return fd;
}

void LoopbackServer::Send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string LoopbackServer::ReadLine(int fd) {
  std::string line;
  char c = 0;
  pollfd ready{fd, POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) == 1 && ::read(fd, &c, 1) == 1) line += c;
  return line;
}

}  // namespace nevo::test
