// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/process_control.h"

// windows.h first: shellapi.h needs its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

namespace {
void (*g_stop_handler)() = nullptr;

// Runs on a thread of the system's. After the console's closing the
// process has a few seconds before the system ends it: the handler notes
// the request and the program ends itself meanwhile.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (g_stop_handler != nullptr) g_stop_handler();
      return TRUE;
    default:
      return FALSE;
  }
}
}  // namespace

void OnStopRequest(void (*handler)()) {
  g_stop_handler = handler;
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Writes to a closed pipe fail with EPIPE (EINVAL from some runtimes) and
// there is no file size limit: nothing to change.
void KeepFailedWritesAsErrors() {}

int BrokenPipeExitStatus() { return 141; }

// Sleep is not cut short by Ctrl+C: the pauses are short.
void Pause(int timeout_ms) { ::Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms)); }

void UseBinaryStandardStreams() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8Text(wide[i]));
  ::LocalFree(wide);
  return args;
}

bool NotifyServiceManager(const std::string& /*socket*/, const std::string& /*message*/) { return false; }

}  // namespace nevo::platform
