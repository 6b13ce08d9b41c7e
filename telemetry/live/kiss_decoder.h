// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS framing of a radio modem's byte stream: frames between FEND
// bytes, FESC TFEND and FESC TFESC standing for FEND and FESC inside them,
// and a first byte whose low nibble is the command (0: a data frame) and
// whose high nibble the modem's port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace nevo {

inline constexpr unsigned char kFend = 0xC0;
inline constexpr unsigned char kFesc = 0xDB;
inline constexpr unsigned char kTfend = 0xDC;
inline constexpr unsigned char kTfesc = 0xDD;

class KissDecoder {
 public:
  // Data frames longer than this (after unescaping, without the command
  // byte) are dropped: no AX.25 frame of a beacon is that long.
  static constexpr std::size_t kMaxFrameBytes = 1024;

  // Called with each complete data frame: its port and its bytes.
  using FrameHandler = std::function<void(int port, std::string_view frame)>;
  explicit KissDecoder(FrameHandler handler) : m_handler(std::move(handler)) {}

  // Takes bytes as they arrive: a frame may be split over calls, and one
  // call may end several frames. Bytes before the first FEND are noise.
  void Feed(std::string_view bytes);

  // Frames dropped: too long, or with a broken escape.
  [[nodiscard]] std::uint64_t Dropped() const { return m_dropped; }
  // Frames of other commands than data, which are ignored.
  [[nodiscard]] std::uint64_t Commands() const { return m_commands; }

  // The KISS data frame of bytes for port (for tests and simulators).
  [[nodiscard]] static std::string Encode(std::string_view bytes, int port = 0);

 private:
  void EndFrame();

  FrameHandler m_handler;
  std::string m_frame;
  bool m_in_frame = false;
  bool m_escape = false;
  bool m_broken = false;
  std::uint64_t m_dropped = 0;
  std::uint64_t m_commands = 0;
};

}  // namespace nevo
