// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/process_control.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>

namespace nevo::platform {

namespace {
void (*g_stop_handler)() = nullptr;
void OnStopSignal(int) {
  if (g_stop_handler != nullptr) g_stop_handler();
}
}  // namespace

void OnStopRequest(void (*handler)()) {
  // Set before the handlers are installed, so a signal that comes at once finds it.
  g_stop_handler = handler;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // sa_flags stays 0, so there is no SA_RESTART: a read or wait that the signal interrupts returns
  // EINTR, and the caller can see the request.
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void KeepFailedWritesAsErrors() {
  // Ignoring these signals turns such writes into EPIPE and EFBIG failures of the write itself.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int BrokenPipeExitStatus() { return 128 + SIGPIPE; }

// poll with no descriptors only waits; a signal ends it early.
void Pause(int timeout_ms) { ::poll(nullptr, 0, timeout_ms); }

void UseBinaryStandardStreams() {}

// argv[0] is dropped and the rest are taken byte for byte as given; an argc of 1 gives none.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

bool NotifyServiceManager(const std::string& socket, const std::string& message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket.empty() || socket.size() >= sizeof address.sun_path || (socket[0] != '/' && socket[0] != '@')) return false;
  std::memcpy(address.sun_path, socket.data(), socket.size());
  // An abstract name: "@foo" becomes a leading NUL and then foo, and the length below counts no
  // trailing NUL, so the name is exactly those bytes.
  if (socket[0] == '@') address.sun_path[0] = '\0';
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&address), length) >= 0;
  ::close(fd);
  return sent;
}

}  // namespace nevo::platform
