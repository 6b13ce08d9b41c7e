// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/modem_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace nevo {

std::string LinkAddress::Describe() const {
  if (Serial()) return device;
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<LinkAddress> ParseLinkAddress(std::string_view text, int default_port, std::string& problem) {
  LinkAddress address;
  if (text.empty()) {
    problem = "needs a host or a device";
    return std::nullopt;
  }
  if (text.front() == '/') {
    address.device = std::string(text);
    return address;
  }
  std::string_view host = text;
  std::string_view port;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      problem = "'" + std::string(text) + "' is no host";
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') {
        problem = "'" + std::string(text) + "' is no host";
        return std::nullopt;
      }
      port = text.substr(close + 2);
    }
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  address.host = std::string(host);
  address.port = default_port;
  if (!port.empty() || text.back() == ':') {
    int value = 0;
    for (const char c : port) {
      if (c < '0' || c > '9' || value > 65535) {
        value = -1;
        break;
      }
      value = value * 10 + (c - '0');
    }
    if (port.empty() || value < 1 || value > 65535) {
      problem = "'" + std::string(port) + "' is no port number";
      return std::nullopt;
    }
    address.port = value;
  }
  if (address.host.empty()) {
    problem = "'" + std::string(text) + "' names no host";
    return std::nullopt;
  }
  return address;
}

namespace {
struct Speed {
  int baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
                             {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200}};

// A peer that vanished without a word (a cable pulled, a router restarted)
// is noticed by the kernel within about two minutes of silence.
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

bool IsSerialSpeed(int baud) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) return true;
  }
  return false;
}

void ModemLink::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (m_pending_fd >= 0) ::close(m_pending_fd);
  m_pending_fd = -1;
  m_candidates.clear();
  m_next_candidate = 0;
}

namespace {
Problem LinkFailed(std::string reason) { return {ProblemKind::kLinkFailed, std::move(reason), 0, {}, 0}; }
}  // namespace

std::optional<Problem> ModemLink::Connect(int timeout_ms) {
  std::string error;
  if (!Start(error)) return LinkFailed(error);
  // Each address gets timeout_ms of its own.
  while (Connecting()) {
    if (Finish(timeout_ms, error)) return std::nullopt;
    if (Connecting()) {
      error = std::strerror(ETIMEDOUT);
      ::close(m_pending_fd);
      m_pending_fd = -1;
      if (!StartNextAddress(error)) return LinkFailed(error);
    }
  }
  if (Connected()) return std::nullopt;
  return LinkFailed(error);
}

std::optional<Problem> ModemLink::StartConnect() {
  std::string error;
  if (Start(error)) return std::nullopt;
  return LinkFailed(error);
}

std::optional<Problem> ModemLink::FinishConnect(int timeout_ms) {
  std::string error;
  if (Finish(timeout_ms, error) || Connecting()) return std::nullopt;
  return LinkFailed(error);
}

bool ModemLink::Start(std::string& error) {
  Close();
  if (m_address.Serial()) return OpenSerial(error);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int lookup = ::getaddrinfo(m_address.host.c_str(), std::to_string(m_address.port).c_str(), &hints, &found);
  if (lookup != 0) {
    error = ::gai_strerror(lookup);
    return false;
  }
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
    m_candidates.push_back({a->ai_family, a->ai_socktype, a->ai_protocol,
                            std::vector<unsigned char>(bytes, bytes + a->ai_addrlen)});
  }
  ::freeaddrinfo(found);
  error = "no address";
  return StartNextAddress(error);
}

bool ModemLink::StartNextAddress(std::string& error) {
  while (m_next_candidate < m_candidates.size()) {
    const Candidate& candidate = m_candidates[m_next_candidate++];
    const int fd = ::socket(candidate.family, candidate.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate.protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    KeepAlive(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(candidate.address.data()),
                  static_cast<socklen_t>(candidate.address.size())) == 0) {
      m_fd = fd;
      return true;
    }
    if (errno == EINPROGRESS) {
      m_pending_fd = fd;
      return true;
    }
    error = std::strerror(errno);
    ::close(fd);
  }
  return false;
}

bool ModemLink::Finish(int timeout_ms, std::string& error) {
  while (Connecting()) {
    pollfd wait{m_pending_fd, POLLOUT, 0};
    if (::poll(&wait, 1, timeout_ms) != 1) return false;  // still under way
    int status = 0;
    socklen_t length = sizeof status;
    ::getsockopt(m_pending_fd, SOL_SOCKET, SO_ERROR, &status, &length);
    if (status == 0) {
      m_fd = std::exchange(m_pending_fd, -1);
      return true;
    }
    error = std::strerror(status);
    ::close(m_pending_fd);
    m_pending_fd = -1;
    if (!StartNextAddress(error)) return false;
    if (Connected()) return true;
  }
  return Connected();
}

bool ModemLink::OpenSerial(std::string& error) {
  const int fd = ::open(m_address.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    error = "it is no serial line";
    ::close(fd);
    return false;
  }
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == m_address.baud) {
      ::cfsetispeed(&settings, speed.code);
      ::cfsetospeed(&settings, speed.code);
    }
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

ssize_t ModemLink::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(m_fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool ModemLink::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd wait{m_fd, POLLOUT, 0};
        if (::poll(&wait, 1, 5000) == 1) continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace nevo
