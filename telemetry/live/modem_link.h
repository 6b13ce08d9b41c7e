// SPDX-License-Identifier: GPL-3.0-or-later
// The connection to where packets come from: a radio modem's KISS port
// over TCP or a serial line, or a server of the APRS network over TCP.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/platform/stream_socket.h"
#include "telemetry/problem.h"

namespace nevo {

struct LinkAddress {
  std::string host;    // for TCP
  int port = 0;
  std::string device;  // for a serial line (a path), with baud
  int baud = 9600;

  [[nodiscard]] bool Serial() const { return !device.empty(); }
  // "localhost:8001" or "/dev/ttyUSB0"
  [[nodiscard]] std::string Describe() const;
};

// "HOST[:PORT]" (PORT defaults to default_port; "[::1]:8001" for IPv6) or a
// serial line (a path starting with '/'; COM3 or \\.\COM10 on Windows). No
// value, with problem, when text is neither.
[[nodiscard]] std::optional<LinkAddress> ParseLinkAddress(std::string_view text, int default_port,
                                                          std::string& problem);
// Whether a serial line can run at baud.
[[nodiscard]] bool IsSerialSpeed(int baud);

class ModemLink {
 public:
  explicit ModemLink(LinkAddress address) : m_address(std::move(address)) {}
  ~ModemLink() { Close(); }
  ModemLink(const ModemLink&) = delete;
  ModemLink& operator=(const ModemLink&) = delete;

  // Connects (a TCP connection gives up after timeout_ms); the problem
  // (kLinkFailed, its text the reason) when it cannot.
  [[nodiscard]] std::optional<Problem> Connect(int timeout_ms);
  // The same in steps, for an event loop that must not wait: starts
  // connecting, connected at once (a serial line) or under way
  // (Connecting()); the problem when neither. A host name is looked up on
  // a thread of its own, so that a slow name server never holds the loop.
  [[nodiscard]] std::optional<Problem> StartConnect();
  // Whether a TCP connection is under way (its host name being looked up,
  // or its socket connecting), and the descriptor (a socket) that becomes
  // writable when it is made or has failed: -1 while the name is looked up.
  [[nodiscard]] bool Connecting() const { return m_pending_fd >= 0 || m_lookup != nullptr; }
  [[nodiscard]] int PendingFd() const { return m_pending_fd; }
  // Waits up to timeout_ms (0: not at all) for the connection under way:
  // then Connected(), or still Connecting(), or the problem when every
  // address failed.
  [[nodiscard]] std::optional<Problem> FinishConnect(int timeout_ms);
  void Close();
  [[nodiscard]] bool Connected() const { return m_fd >= 0; }
  // The descriptor to wait on while connected: a socket, or a serial line
  // (which on Windows only WaitForInput can wait on).
  [[nodiscard]] int Fd() const { return m_fd; }
  // Waits up to timeout_ms while connected for something to read: true
  // when there is (or the other side closed, or failed).
  bool WaitForInput(int timeout_ms);
  // What is there to read, without blocking: bytes read, 0 when the other
  // side closed, -1 on an error (errno) or when nothing is there (EAGAIN).
  std::int64_t Read(char* buffer, std::size_t size);
  bool Send(std::string_view bytes);
  [[nodiscard]] const LinkAddress& Address() const { return m_address; }

 private:
  bool Start(std::string& error);
  bool Finish(int timeout_ms, std::string& error);
  // Starts connecting to the next address looked up; false when none is left.
  bool StartNextAddress(std::string& error);
  bool OpenSerial(std::string& error);

  LinkAddress m_address;
  int m_fd = -1;
  // A host name being looked up for StartConnect, its result shared with
  // the thread that looks it up (which a Close leaves to finish alone).
  struct LookUp;
  std::shared_ptr<LookUp> m_lookup;
  // A TCP connection under way, and the addresses still to try after it.
  int m_pending_fd = -1;
  std::vector<platform::StreamAddress> m_candidates;
  std::size_t m_next_candidate = 0;
};

}  // namespace nevo
