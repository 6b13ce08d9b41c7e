// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/serial_line.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

namespace {

// The only speeds IsSerialSpeed accepts. OpenSerialLine does not check against this list: it
// passes whatever baud it is given to the driver.
constexpr int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Turns a descriptor made by OpenSerialLine back into the Windows handle that the comm calls need.
HANDLE HandleOf(int line) { return reinterpret_cast<HANDLE>(::_get_osfhandle(line)); }

// Accepts "COM" in any letter case followed by one or more digits and nothing else: "com12"
// passes, while "COM" and "COM1a" fail.
bool IsComName(std::string_view text) {
  if (text.size() < 4 || (text[0] != 'C' && text[0] != 'c') || (text[1] != 'O' && text[1] != 'o') ||
      (text[2] != 'M' && text[2] != 'm')) {
    return false;
  }
  // The size check above means at least one character is left to test here.
  for (const char c : text.substr(3)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool IsSerialLineName(std::string_view text) {
  if (text.starts_with("\\\\.\\")) text.remove_prefix(4);
  return IsComName(text);
}

bool IsSerialSpeed(int baud) {
  for (const int speed : kSpeeds) {
    if (speed == baud) return true;
  }
  return false;
}

// COM1 to COM9 open by their name; any line, COM10 and up among them, as
// \\.\COMn.
int OpenSerialLine(const std::string& device, int baud, std::string& error) {
  // The prefix is added to any name that lacks it, so COM10 and up open too. A name that already
  // has it is kept as it is.
  const std::string name = device.starts_with("\\\\.\\") ? device : "\\\\.\\" + device;
  // Share mode 0 opens the line exclusively, so a second open of the same line fails while this
  // handle lasts.
  const HANDLE handle =
      ::CreateFileW(WideText(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = std::strerror(ErrnoOf(::GetLastError()));
    return -1;
  }
  DCB settings{};
  settings.DCBlength = sizeof settings;
  // If GetCommState fails, the name opened something that is not a comm device.
  if (!::GetCommState(handle, &settings)) {
    error = "it is no serial line";
    ::CloseHandle(handle);
    return -1;
  }
  // Raw: 8 bits, no parity, one stop bit, no flow control.
  settings.BaudRate = static_cast<DWORD>(baud);
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  settings.fOutxCtsFlow = FALSE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.fRtsControl = RTS_CONTROL_ENABLE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fNull = FALSE;
  settings.fAbortOnError = FALSE;
  // Reads return at once with what is there.
  COMMTIMEOUTS timeouts{};
  // With ReadIntervalTimeout at MAXDWORD and both read totals at zero, ReadFile returns at once,
  // even when it has read nothing.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  // A write gives up after five seconds and returns however many bytes were sent by then.
  timeouts.WriteTotalTimeoutConstant = 5000;
  if (!::SetCommState(handle, &settings) || !::SetCommTimeouts(handle, &timeouts)) {
    error = std::strerror(ErrnoOf(::GetLastError()));
    ::CloseHandle(handle);
    return -1;
  }
  // The descriptor takes ownership of the handle, and CloseSerialLine's _close releases it later.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(handle);
    error = std::strerror(EMFILE);
  }
  return fd;
}

std::int64_t ReadSerialLine(int line, void* buffer, std::size_t size) {
  DWORD got = 0;
  // Requests are capped at INT_MAX bytes so the cast to DWORD cannot wrap. Callers get a short
  // count and read again.
  if (!::ReadFile(HandleOf(line), buffer, size > INT_MAX ? INT_MAX : static_cast<DWORD>(size), &got, nullptr)) {
    return FailWithLastError();
  }
  // With the timeouts set at open, an empty queue gives a successful zero-byte read. It is
  // reported as EAGAIN, as a nonblocking POSIX read would be, and not as end of file.
  if (got == 0) {
    errno = EAGAIN;
    return -1;
  }
  return got;
}

std::int64_t WriteSerialLine(int line, const void* bytes, std::size_t size) {
  DWORD sent = 0;
  if (!::WriteFile(HandleOf(line), bytes, size > INT_MAX ? INT_MAX : static_cast<DWORD>(size), &sent, nullptr)) {
    return FailWithLastError();
  }
  return sent;
}

// A serial line cannot be waited on together with sockets: its queue is
// looked at every few milliseconds.
int WaitForSerialLine(int line, int timeout_ms) {
  // A negative timeout becomes INT_MAX ms, which is about 24.8 days.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? INT_MAX : timeout_ms);
  for (;;) {
    COMSTAT status{};
    DWORD errors = 0;
    // ClearCommError fills cbInQue with the number of bytes waiting in the driver's queue.
    if (!::ClearCommError(HandleOf(line), &errors, &status)) return FailWithLastError();
    if (status.cbInQue > 0) return 1;
    if (std::chrono::steady_clock::now() >= until) return 0;
    // Data is seen within about 10 ms of its arrival. A timeout of 0 checks the queue once and
    // returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void CloseSerialLine(int line) { ::_close(line); }

}  // namespace nevo::platform
