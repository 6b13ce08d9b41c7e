// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/tlm_command.h"
#include "telemetry/platform/process_control.h"

int main(int argc, char** argv) {
  // An interrupted load ends cleanly: its unfinished report is removed and
  // the previous one stays.
  nevo::platform::OnStopRequest(nevo::RequestTlmStop);
  // A closed pipe on standard output is a failed write, not a silent death:
  // the command ends itself, discarding an unfinished report. A file grown
  // past the size limit is a failed write with a message, and the next log
  // goes on.
  nevo::platform::KeepFailedWritesAsErrors();
  // Reports, CSV and JSON on standard output are the bytes of the files.
  nevo::platform::UseBinaryStandardStreams();

  const std::vector<std::string> args = nevo::platform::Utf8Arguments(argc, argv);
  nevo::TlmWorld world;
  // Under a service, the journal takes each message's priority from its start.
  world.priority_prefixes = nevo::StandardErrorIsJournal();
  // Under a service, its status line says how reception goes.
  if (const char* socket = std::getenv("NOTIFY_SOCKET")) world.notify_socket = socket;
  return nevo::RunTlmCommand(args, std::cout, std::cerr, 0, 1, world);
}
