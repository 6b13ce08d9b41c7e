// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/service_status.h"

#if defined(__linux__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstring>

namespace nevo {

void ServiceStatus::Say(const std::string& status) {
  if (m_socket.empty() || status == m_said) return;
  m_said = status;
#if defined(__linux__)
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (m_socket.size() >= sizeof address.sun_path || (m_socket[0] != '/' && m_socket[0] != '@')) {
    m_socket.clear();
    return;
  }
  std::memcpy(address.sun_path, m_socket.data(), m_socket.size());
  if (m_socket[0] == '@') address.sun_path[0] = '\0';
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_socket.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // One line: a status that held a line end would end the message early.
  std::string message = "STATUS=" + status;
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  if (::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
               length) < 0) {
    m_socket.clear();
  }
  ::close(fd);
#endif
}

}  // namespace nevo
