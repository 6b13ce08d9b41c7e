// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/modem_link.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "telemetry/platform/serial_line.h"

namespace nevo {

// Parses link addresses and drives one connection to a modem or server, over a serial line or TCP.
// For TCP the host is looked up into m_candidates and each address is tried in order through
// StartNextAddress. A connect under way sits in m_pending_fd until Finish sees it decided, and a
// connected descriptor lives in m_fd. Connect does all this blocking; StartConnect and
// FinishConnect split it into steps, running a slow lookup on a detached thread that shares a
// LookUp with the link. Close drops the lookup, both descriptors and the candidates, and every
// start begins with it.
std::string LinkAddress::Describe() const {
  if (Serial()) return device;
  // A host holding a colon is IPv6 and gets brackets: "::1" with port 8001 becomes "[::1]:8001".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<LinkAddress> ParseLinkAddress(std::string_view text, int default_port, std::string& problem) {
  LinkAddress address;
  if (text.empty()) {
    problem = "needs a host or a device";
    return std::nullopt;
  }
  // A device name is kept as it stands, with no port.
  if (platform::IsSerialLineName(text)) {
    address.device = std::string(text);
    return address;
  }
  std::string_view host = text;
  std::string_view port;
  // A bracketed host may hold colons, and only ":PORT" may follow the bracket: "[::1]" keeps the
  // default port, while "[::1]x" is refused.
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
  // A bare trailing colon ("host:") counts as a port given, and fails as empty.
  if (!port.empty() || text.back() == ':') {
    int value = 0;
    for (const char c : port) {
      // Stopping once the value passes 65535 keeps long digit strings from overflowing: "700000"
      // stops at its sixth digit.
      if (c < '0' || c > '9' || value > 65535) {
        value = -1;
        break;
      }
      value = value * 10 + (c - '0');
    }
    // Port 0 is refused as well.
    if (port.empty() || value < 1 || value > 65535) {
      problem = "'" + std::string(port) + "' is no port number";
      return std::nullopt;
    }
    address.port = value;
  }
  // ":80" and "[]:80" name no host.
  if (address.host.empty()) {
    problem = "'" + std::string(text) + "' names no host";
    return std::nullopt;
  }
  return address;
}

bool IsSerialSpeed(int baud) { return platform::IsSerialSpeed(baud); }

// The link and the lookup thread share this; the mutex guards every field, and done tells
// FinishConnect the results are written.
struct ModemLink::LookUp {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool found = false;
  std::vector<platform::StreamAddress> addresses;
  std::string error;
};

void ModemLink::Close() {
  // The thread keeps its own share, so a lookup still running just goes unread.
  m_lookup.reset();
  if (m_fd >= 0) {
    if (m_address.Serial()) {
      platform::CloseSerialLine(m_fd);
    } else {
      platform::CloseSocket(m_fd);
    }
  }
  m_fd = -1;
  if (m_pending_fd >= 0) platform::CloseSocket(m_pending_fd);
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
    // Still under way after timeout_ms: this address timed out, so it is closed and the next one
    // is tried.
    if (Connecting()) {
      error = std::strerror(ETIMEDOUT);
      platform::CloseSocket(m_pending_fd);
      m_pending_fd = -1;
      if (!StartNextAddress(error)) return LinkFailed(error);
    }
  }
  // Start may connect at once, skipping the loop.
  if (Connected()) return std::nullopt;
  return LinkFailed(error);
}

std::optional<Problem> ModemLink::StartConnect() {
  std::string error;
  Close();
  // A serial line, or a numeric address, needs no name server.
  if (m_address.Serial()) return OpenSerial(error) ? std::nullopt : std::optional<Problem>(LinkFailed(error));
  // When this lookup succeeds, connecting starts at once; otherwise the name is looked up on a
  // thread.
  if (platform::LookUpStreamAddresses(m_address.host, m_address.port, m_candidates, error, true)) {
    error = "no address";
    return StartNextAddress(error) ? std::nullopt : std::optional<Problem>(LinkFailed(error));
  }
  m_candidates.clear();
  auto lookup = std::make_shared<LookUp>();
  m_lookup = lookup;
  // The thread holds its own shared_ptr and copies of host and port, so it may outlive Close and
  // the link.
  std::thread([lookup, host = m_address.host, port = m_address.port] {
    std::vector<platform::StreamAddress> addresses;
    std::string why;
    const bool found = platform::LookUpStreamAddresses(host, port, addresses, why);
    const std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->found = found;
    lookup->addresses = std::move(addresses);
    lookup->error = std::move(why);
    lookup->done = true;
    lookup->done_changed.notify_all();
  }).detach();
  return std::nullopt;
}

std::optional<Problem> ModemLink::FinishConnect(int timeout_ms) {
  std::string error;
  if (m_lookup) {
    const std::shared_ptr<LookUp> lookup = m_lookup;
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // A zero timeout only polls; no problem is returned while the lookup runs.
    if (!lookup->done_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return lookup->done; })) {
      return std::nullopt;  // still looking up
    }
    m_lookup.reset();
    if (!lookup->found) return LinkFailed(lookup->error);
    m_candidates = std::move(lookup->addresses);
    lock.unlock();
    error = "no address";
    if (!StartNextAddress(error)) return LinkFailed(error);
    if (Connected()) return std::nullopt;
  }
  // No problem comes back while a connect is still under way; only running out of addresses gives
  // one.
  if (Finish(timeout_ms, error) || Connecting()) return std::nullopt;
  return LinkFailed(error);
}

bool ModemLink::Start(std::string& error) {
  Close();
  if (m_address.Serial()) return OpenSerial(error);
  if (!platform::LookUpStreamAddresses(m_address.host, m_address.port, m_candidates, error)) return false;
  // "no address" stands when the list is empty; a failed address replaces it with its errno text.
  error = "no address";
  return StartNextAddress(error);
}

bool ModemLink::StartNextAddress(std::string& error) {
  while (m_next_candidate < m_candidates.size()) {
    platform::ConnectState state = platform::ConnectState::kFailed;
    // The index moves before the result is known, so each address is tried once per start.
    const int fd = platform::StartConnecting(m_candidates[m_next_candidate++], state);
    if (state == platform::ConnectState::kConnected) {
      m_fd = fd;
      return true;
    }
    if (state == platform::ConnectState::kUnderWay) {
      m_pending_fd = fd;
      return true;
    }
    error = std::strerror(errno);
  }
  return false;
}

bool ModemLink::Finish(int timeout_ms, std::string& error) {
  while (Connecting()) {
    if (platform::WaitForSocket(m_pending_fd, true, timeout_ms) != 1) return false;  // still under way
    // Writability only says the connect is decided; ConnectionError gives 0 for success.
    const int status = platform::ConnectionError(m_pending_fd);
    if (status == 0) {
      m_fd = std::exchange(m_pending_fd, -1);
      return true;
    }
    error = std::strerror(status);
    platform::CloseSocket(m_pending_fd);
    m_pending_fd = -1;
    if (!StartNextAddress(error)) return false;
    if (Connected()) return true;
  }
  return Connected();
}

bool ModemLink::OpenSerial(std::string& error) {
  m_fd = platform::OpenSerialLine(m_address.device, m_address.baud, error);
  return m_fd >= 0;
}

bool ModemLink::WaitForInput(int timeout_ms) {
  if (m_fd < 0) return false;
  const int ready = m_address.Serial() ? platform::WaitForSerialLine(m_fd, timeout_ms)
                                       : platform::WaitForSocket(m_fd, false, timeout_ms);
  return ready > 0;
}

std::int64_t ModemLink::Read(char* buffer, std::size_t size) {
  for (;;) {
    const std::int64_t got = m_address.Serial() ? platform::ReadSerialLine(m_fd, buffer, size)
                                                : platform::ReceiveSome(m_fd, buffer, size);
    // Only EINTR is retried; 0 and other errors reach the caller with errno intact.
    if (got >= 0 || errno != EINTR) return got;
  }
}

// A serial line takes what is sent as a socket does.
bool ModemLink::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::int64_t sent = m_address.Serial() ? platform::WriteSerialLine(m_fd, bytes.data(), bytes.size())
                                                 : platform::SendSome(m_fd, bytes.data(), bytes.size());
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // On a serial line EAGAIN is retried at once; a socket waits up to 5 s to become writable,
        // or the send fails.
        const int ready = m_address.Serial() ? 1 : platform::WaitForSocket(m_fd, true, 5000);
        if (ready == 1) continue;
      }
      return false;
    }
    // After a partial write, the rest goes in the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace nevo
