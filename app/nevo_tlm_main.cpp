// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/tlm_command.h"

namespace {

// An interrupted load ends cleanly: its unfinished report is removed and
// the previous one stays.
void OnStopSignal(int) { nevo::RequestTlmStop(); }

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  // A closed pipe on standard output is a failed write, not a silent death:
  // the command ends itself, discarding an unfinished report.
  std::signal(SIGPIPE, SIG_IGN);
  // A file grown past the size limit is a failed write with a message, and
  // the next log goes on.
  std::signal(SIGXFSZ, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  nevo::TlmWorld world;
  // Under a service, the journal takes each message's priority from its start.
  world.priority_prefixes = nevo::StandardErrorIsJournal();
  // Under a service, its status line says how reception goes.
  if (const char* socket = std::getenv("NOTIFY_SOCKET")) world.notify_socket = socket;
  return nevo::RunTlmCommand(args, std::cout, std::cerr, 0, 1, world);
}
