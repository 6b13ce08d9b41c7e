// SPDX-License-Identifier: GPL-3.0-or-later
// A listening socket on loopback for tests of what connects to a modem or
// a server, and the connections it accepted (closed with it).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace nevo::test {

class LoopbackServer {
 public:
  // Listens on 127.0.0.1 at a free port; throws std::runtime_error when it cannot.
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] int Port() const { return m_port; }
  // "127.0.0.1:PORT"
  [[nodiscard]] std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  // The next connection within timeout, or -1.
  int Accept(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Writes all of bytes to the connection fd.
  static void Send(int fd, std::string_view bytes);
  // A line (with its end) that fd brings within 10 s; what came when it did not.
  static std::string ReadLine(int fd);

 private:
  int m_fd = -1;
  int m_port = 0;
  std::vector<int> m_clients;
};

}  // namespace nevo::test
