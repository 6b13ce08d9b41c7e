// SPDX-License-Identifier: GPL-3.0-or-later
// A serial line to a modem, raw, at a given speed: a device path such as
// /dev/ttyUSB0 on POSIX, COM3 or \\.\COM10 on Windows. Reads never block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nevo::platform {

// Whether text names a serial line rather than a host: a path (starting
// with '/') on POSIX; COMn, with or without \\.\ before it, on Windows.
[[nodiscard]] bool IsSerialLineName(std::string_view text);
// Whether a serial line can run at baud.
[[nodiscard]] bool IsSerialSpeed(int baud);
// The line open at baud, or -1 with error the reason ("it is no serial line").
[[nodiscard]] int OpenSerialLine(const std::string& device, int baud, std::string& error);
// What is there to read: bytes, or -1 with errno set (EAGAIN when nothing is there).
[[nodiscard]] std::int64_t ReadSerialLine(int line, void* buffer, std::size_t size);
// Bytes written, or -1 with errno set.
[[nodiscard]] std::int64_t WriteSerialLine(int line, const void* bytes, std::size_t size);
// Waits up to timeout_ms for bytes to read: 1 when there are, 0 when the
// time ran out, -1 with errno set.
int WaitForSerialLine(int line, int timeout_ms);
void CloseSerialLine(int line);

}  // namespace nevo::platform
