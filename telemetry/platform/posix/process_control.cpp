// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/process_control.h"

#include <poll.h>

#include <csignal>

namespace nevo::platform {

namespace {
void (*g_stop_handler)() = nullptr;
void OnStopSignal(int) {
  if (g_stop_handler != nullptr) g_stop_handler();
}
}  // namespace

void OnStopRequest(void (*handler)()) {
  g_stop_handler = handler;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void KeepFailedWritesAsErrors() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int BrokenPipeExitStatus() { return 128 + SIGPIPE; }

void Pause(int timeout_ms) { ::poll(nullptr, 0, timeout_ms); }

void UseBinaryStandardStreams() {}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

}  // namespace nevo::platform
