// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/packet_header.h"

namespace nevo {

namespace {

// Letters and digits of ASCII, whatever the locale.
bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the call at text[at], 0 when none starts there.
std::size_t CallLength(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i < text.size() && i - at < 10 && IsLetterOrDigit(text[i])) ++i;
  if (i == at || i - at > 9) return 0;
  if (i < text.size() && text[i] == '-') {
    const std::size_t ssid = ++i;
    while (i < text.size() && i - ssid < 3 && IsLetterOrDigit(text[i])) ++i;
    if (i == ssid || i - ssid > 2) return 0;
  }
  return i - at;
}

// Whether text[at] is c.
bool CharAt(std::string_view text, std::size_t at, char c) { return at < text.size() && text[at] == c; }

// The length of the time part that text starts with: "yyyymmddhhmmss:" or
// "yyyy-mm-dd hh:mm:ss UTC: " in its shape, digits where digits go (whether
// the date exists is ReceptionTime's to say); 0 for neither.
std::size_t TimePartLength(std::string_view text) {
  static constexpr std::string_view kWebDate = "dddd-dd-dd dd:dd:dd UTC: ";
  static_assert(kWebDate.size() == kWebDateLength);
  if (text.size() >= kStationTimeLength && text[kStationTimeLength - 1] == ':') {
    for (std::size_t i = 0; i + 1 < kStationTimeLength; ++i) {
      if (!IsDigit(text[i])) return 0;
    }
    return kStationTimeLength;
  }
  if (text.size() < kWebDateLength) return 0;
  for (std::size_t i = 0; i < kWebDateLength; ++i) {
    if (kWebDate[i] == 'd' ? !IsDigit(text[i]) : text[i] != kWebDate[i]) return 0;
  }
  return kWebDateLength;
}

// A prefix taken apart as PrefixLength cut it.
struct PrefixParts {
  std::string_view time;
  std::string_view header;
};

std::optional<PrefixParts> SplitPrefix(std::string_view prefix) {
  if (prefix.empty() || PrefixLength(prefix) != prefix.size()) return std::nullopt;
  // A web-log date is a time part only with a header behind: without one,
  // PrefixLength cuts at its first colon.
  const std::size_t time = TimePartLength(prefix);
  const std::string_view rest = prefix.substr(time);
  return PrefixParts{prefix.substr(0, time), PacketHeaderLength(rest) == rest.size() ? rest : std::string_view{}};
}

}  // namespace

std::size_t PacketHeaderLength(std::string_view text) {
  const std::size_t source = CallLength(text, 0);
  if (source == 0 || !CharAt(text, source, '>')) return 0;
  std::size_t at = source + 1;
  const std::size_t destination = CallLength(text, at);
  if (destination == 0) return 0;
  at += destination;
  // The path: ",CALL" or ",CALL*", as many as there are.
  while (CharAt(text, at, ',')) {
    const std::size_t call = CallLength(text, at + 1);
    if (call == 0) return 0;
    at += 1 + call;
    if (CharAt(text, at, '*')) ++at;
  }
  return CharAt(text, at, ':') ? at + 1 : 0;
}

std::size_t PrefixLength(std::string_view line) {
  if (const std::size_t time = TimePartLength(line); time != 0) {
    if (const std::size_t header = PacketHeaderLength(line.substr(time)); header != 0) return time + header;
  }
  const std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? 0 : colon + 1;
}

std::string_view PrefixTimePart(std::string_view prefix) {
  // Almost every prefix is a station's time alone.
  if (prefix.size() == kStationTimeLength) {
    return TimePartLength(prefix) == kStationTimeLength ? prefix : std::string_view{};
  }
  const std::optional<PrefixParts> parts = SplitPrefix(prefix);
  return parts ? parts->time : std::string_view{};
}

std::optional<PacketHeader> ReadPacketHeader(std::string_view prefix) {
  const std::optional<PrefixParts> parts = SplitPrefix(prefix);
  if (!parts || parts->header.empty()) return std::nullopt;
  const std::string_view header = parts->header.substr(0, parts->header.size() - 1);  // without its colon
  const std::size_t arrow = header.find('>');
  const std::size_t comma = header.find(',', arrow);
  PacketHeader read;
  read.source = header.substr(0, arrow);
  if (comma == std::string_view::npos) {
    read.destination = header.substr(arrow + 1);
  } else {
    read.destination = header.substr(arrow + 1, comma - arrow - 1);
    read.path = header.substr(comma + 1);
  }
  return read;
}

}  // namespace nevo
