// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool, as a function that tests can call.
#pragma once

#include <ctime>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace nevo {

// What the command takes from the world around it, for tests to replace.
struct TlmWorld {
  // The time frames are received at.
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };
  // How long a network connection may bring nothing before it is made again.
  int network_idle_seconds = 60;
  // Messages to standard error begin with their syslog priority ("<3>" a
  // problem, "<4>" a warning, "<6>" a note), as the journal reads them from
  // a service.
  bool priority_prefixes = false;
  // The service manager's notification socket (NOTIFY_SOCKET), where a
  // live station's status line goes; empty for none.
  std::string notify_socket;
  // --merge orders the frames in memory even where the logs could be
  // merged as they are decoded; and is told which of the two it did. For
  // tests, which compare them.
  bool merge_in_memory = false;
  bool* merge_streamed = nullptr;
};

// Whether standard error is the journal's stream: JOURNAL_STREAM names its
// device and inode, as a service's is.
[[nodiscard]] bool StandardErrorIsJournal();

// Runs nevo-tlm with args (without the program name); "-" as a log reads
// stdin_fd, and a report to standard output is written to stdout_fd (the
// descriptor behind out) as it is made. Returns the exit status: 0 when
// nothing went wrong (warnings aside), 1 when a message was printed, 2 for
// a usage error.
int RunTlmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int stdin_fd = 0,
                  int stdout_fd = 1, const TlmWorld& world = {});

// Asks a running command to stop at the next block of the log, as on
// SIGINT or SIGTERM; safe to call from a signal handler.
void RequestTlmStop();

}  // namespace nevo
