// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nevo::platform {

namespace {
struct Speed {
  int baud;
  speed_t code;
};
// Only these speeds are offered; each maps to its termios constant.
constexpr Speed kSpeeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
                             {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200}};
}  // namespace

bool IsSerialLineName(std::string_view text) { return !text.empty() && text.front() == '/'; }

bool IsSerialSpeed(int baud) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) return true;
  }
  return false;
}

int OpenSerialLine(const std::string& device, int baud, std::string& error) {
  // O_NONBLOCK keeps the open from waiting on the modem's carrier, and reads then return EAGAIN
  // instead of waiting.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  termios settings{};
  // tcgetattr fails on anything that is not a terminal, which is how a plain file or another kind
  // of device is refused.
  if (::tcgetattr(fd, &settings) != 0) {
    error = "it is no serial line";
    ::close(fd);
    return -1;
  }
  ::cfmakeraw(&settings);
  // After cfmakeraw (no echo, no line editing, bytes unchanged), CLOCAL ignores the modem's
  // control lines and CREAD turns the receiver on.
  settings.c_cflag |= CLOCAL | CREAD;
  // A baud that is not in the table leaves the speed that tcgetattr read.
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) {
      ::cfsetispeed(&settings, speed.code);
      ::cfsetospeed(&settings, speed.code);
    }
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::int64_t ReadSerialLine(int line, void* buffer, std::size_t size) { return ::read(line, buffer, size); }

std::int64_t WriteSerialLine(int line, const void* bytes, std::size_t size) { return ::write(line, bytes, size); }

int WaitForSerialLine(int line, int timeout_ms) {
  pollfd wait{line, POLLIN, 0};
  // Also 1 on hang-up or error, since poll reports those whatever was asked for; the next read
  // shows which.
  return ::poll(&wait, 1, timeout_ms);
}

void CloseSerialLine(int line) { ::close(line); }

}  // namespace nevo::platform
