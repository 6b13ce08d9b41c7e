// SPDX-License-Identifier: GPL-3.0-or-later
// How the command-line program meets its system when it starts: the
// requests to stop, failed writes, its standard streams and its arguments.
#pragma once

#include <string>
#include <vector>

namespace nevo::platform {

// Calls handler when the user or the system asks the program to end: SIGINT
// (Ctrl+C), SIGTERM and SIGHUP on POSIX, without restarting the call it
// interrupts; Ctrl+C, Ctrl+Break and the console's closing on Windows, from
// a thread of the system's. handler may only note the request.
void OnStopRequest(void (*handler)());
// A write to a pipe whose reader has gone, or past the file size limit, is
// a failed write (EPIPE, EFBIG) and no end of the process.
void KeepFailedWritesAsErrors();
// The exit status of a command whose output's reader has gone, as that of
// a filter that SIGPIPE ended on POSIX (141), the same number on Windows.
[[nodiscard]] int BrokenPipeExitStatus();
// Waits timeout_ms, or less where a stop request comes (POSIX: a signal).
void Pause(int timeout_ms);
// The standard streams carry bytes unchanged (no CR LF on Windows).
void UseBinaryStandardStreams();
// The arguments after the program's name, in UTF-8 (Windows gives them to
// main in the code page of the system; they are taken from its wide
// command line instead).
[[nodiscard]] std::vector<std::string> Utf8Arguments(int argc, char** argv);
// Sends message to a service manager's notification socket (as
// NOTIFY_SOCKET names it: a path, or "@name" in the abstract namespace);
// false when it cannot be sent. Windows has no such manager: false.
[[nodiscard]] bool NotifyServiceManager(const std::string& socket, const std::string& message);

}  // namespace nevo::platform
