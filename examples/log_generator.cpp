// SPDX-License-Identifier: GPL-3.0-or-later
#include "examples/log_generator.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace nevo {

namespace {

// A small deterministic generator, so the same shape always gives the same log.
class Random {
 public:
  explicit Random(std::uint32_t seed) : m_state(seed * 2654435761u + 1) {}
  std::uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return static_cast<std::uint32_t>(m_state >> 16);
  }
  double Uniform() { return (Next() & 0xFFFFFF) / double(0x1000000); }

 private:
  std::uint64_t m_state;
};

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value & (digits == 8 ? 0xFFFFFFFFu : 0xFFFFu));
  out += buffer;
}

// Seconds since 2008-05-13 12:00:00 as the log service's prefix.
void AppendPrefix(std::string& out, std::uint64_t seconds) {
  const std::uint64_t minutes = seconds / 60;
  const std::uint64_t hours = minutes / 60;
  const std::uint64_t days = hours / 24;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "200805%02u%02u%02u%02u:", unsigned(13 + days % 18),
                unsigned((12 + hours) % 24), unsigned(minutes % 60), unsigned(seconds % 60));
  out += buffer;
}

}  // namespace

void WriteSyntheticLog(std::ostream& out, const LogShape& shape) {
  Random random(shape.seed);
  std::string line;
  std::uint32_t onboard_clock = 0x00120000;  // about 13 days after switch-on
  for (std::uint64_t n = 0; n < shape.lines; ++n) {
    line.clear();
    if (shape.prefixes) AppendPrefix(line, n * 30);
    onboard_clock += 30;
    // The satellite turns slowly: each face sees the sun for part of a turn.
    const double angle = n * 0.21;
    if (random.Uniform() < shape.analog_share) {
      line += "Analog ";
      // Raw readings are small: the upper bits of the converter are missing.
      const int raw[8] = {10, 40, 255, -330, 120, -300, 110, 18};
      for (int value : raw) AppendHex(line, std::uint32_t(value + int(random.Next() % 9) - 4), 4);
      line += " 00";
      AppendHex(line, 60, 8);
    } else {
      std::string frame;
      AppendHex(frame, onboard_clock, 8);
      for (int face = 0; face < 6; ++face) {
        const double light = std::cos(angle + face * 1.0472) * 180 + (random.Next() % 20);
        AppendHex(frame, std::uint32_t(light < 0 ? 0 : int(light)), 4);
        const double degrees = 10 + 25 * std::sin(angle / 3 + face) + (random.Next() % 100) / 50.0;
        AppendHex(frame, std::uint32_t(int(std::lround(degrees * 256))), 4);
      }
      if (random.Uniform() < shape.short_share) frame.erase(12, 1 + random.Next() % 2);
      line += frame;
    }
    line += "\r\n";
    out << line;
  }
}

bool WriteSyntheticLog(const std::string& path, const LogShape& shape) {
  std::ofstream out(path, std::ios::binary);
  WriteSyntheticLog(out, shape);
  out.close();
  return static_cast<bool>(out);
}

}  // namespace nevo
