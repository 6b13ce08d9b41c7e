// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/ax25_packet.h"

#include <cctype>

namespace nevo {

namespace {
// Converts between AX.25 address fields and text calls, builds UI frames with PID 0xF0, and turns
// raw frames back into their addresses and information. An address field is seven bytes: six call
// characters shifted left one bit and padded with spaces, then a byte carrying the SSID in bits 1
// to 4 and, in bit 0, the mark of the last address. ParseAx25 walks the fields until that mark,
// then checks the control and PID bytes. Ax25FromMonitor vets each call with IsStationCall before
// building the frame through Ax25UiFrame.
constexpr std::size_t kAddressBytes = 7;
// Eight digipeaters: with destination and source, at most ten addresses.
constexpr std::size_t kMostDigipeaters = 8;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "CALL-0" and "CALL" are one station.
std::string Canonical(std::string_view call) {
  std::string upper = Upper(call);
  // Only a trailing "-0" after at least one character goes: "X-0" becomes "X", while "-0" alone
  // stays.
  if (upper.size() > 2 && upper.compare(upper.size() - 2, 2, "-0") == 0) upper.resize(upper.size() - 2);
  return upper;
}
}  // namespace

std::string Ax25Address(std::string_view field) {
  std::string call;
  for (std::size_t i = 0; i < 6 && i < field.size(); ++i) {
    const char c = static_cast<char>(static_cast<unsigned char>(field[i]) >> 1);
    if (c != ' ') call += c;
  }
  // The SSID sits in bits 1 to 4: byte 0x6E shifts to 0x37, masked to 7, giving "-7"; a shorter
  // field or SSID 0 adds no suffix.
  const int ssid = field.size() > 6 ? (static_cast<unsigned char>(field[6]) >> 1) & 0x0F : 0;
  if (ssid != 0) call += "-" + std::to_string(ssid);
  return call;
}

std::string Ax25AddressField(std::string_view call, bool last) {
  const std::size_t dash = call.find('-');
  const std::string_view name = call.substr(0, dash);
  int ssid = 0;
  if (dash != std::string_view::npos) {
    // Non-digits are skipped, not refused: "CALL-1a2" gives SSID 12.
    for (const char c : call.substr(dash + 1)) ssid = std::isdigit(static_cast<unsigned char>(c)) ? ssid * 10 + (c - '0') : ssid;
  }
  std::string field;
  for (std::size_t i = 0; i < 6; ++i) {
    // Names are upper-cased, cut to six characters and padded with spaces.
    const char c = i < name.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : ' ';
    field += static_cast<char>(static_cast<unsigned char>(c) << 1);
  }
  // 0x60 sets the two bits above the SSID; SSID 7, not last, gives 0x6E.
  field += static_cast<char>(0x60 | ((ssid & 0x0F) << 1) | (last ? 1 : 0));
  return field;
}

std::string Ax25UiFrame(std::string_view source, std::string_view destination, const std::vector<std::string>& path,
                        std::string_view info) {
  // The source is the last address only when there are no digipeaters.
  std::string frame = Ax25AddressField(destination, false) + Ax25AddressField(source, path.empty());
  for (std::size_t i = 0; i < path.size(); ++i) frame += Ax25AddressField(path[i], i + 1 == path.size());
  frame += '\x03';
  frame += '\xF0';
  frame += info;
  return frame;
}

std::string Ax25FromMonitor(std::string_view source, std::string_view path, std::string_view info) {
  std::vector<std::string> calls;
  // Running to path.size() also reads an empty piece after a trailing comma; an empty path yields
  // one empty call, which IsStationCall then refuses.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(',', start);
    if (end == std::string_view::npos) end = path.size();
    std::string call(path.substr(start, end - start));
    start = end + 1;
    if (!call.empty() && call.back() == '*') call.pop_back();
    // The network's own part: a q construct, and what follows it.
    if (calls.size() > 0 && call.size() == 3 && call[0] == 'q' && call[1] == 'A') break;
    if (call == "TCPIP" || call == "TCPXX") break;
    calls.push_back(std::move(call));
  }
  if (calls.empty() || calls.size() > 1 + kMostDigipeaters || !IsStationCall(source)) return {};
  for (const std::string& call : calls) {
    if (!IsStationCall(call)) return {};
  }
  // The path's first call is the destination; the rest become digipeaters.
  const std::string destination = calls.front();
  calls.erase(calls.begin());
  return Ax25UiFrame(source, destination, calls, info);
}

Ax25Parse ParseAx25(std::string_view frame) {
  Ax25Parse parse;
  // Destination and source at least, then as many digipeaters as the
  // extension bits say, up to eight.
  std::size_t addresses = 0;
  bool ended = false;
  while (!ended) {
    // A 15-byte frame whose second field lacks the end mark needs 21 bytes for a third, so it
    // stays kMalformed.
    if (addresses == 2 + kMostDigipeaters || frame.size() < (addresses + 1) * kAddressBytes) return parse;
    ended = (static_cast<unsigned char>(frame[addresses * kAddressBytes + 6]) & 1) != 0;
    ++addresses;
  }
  // A first address with the end mark leaves no source.
  if (addresses < 2) return parse;
  const std::size_t control_at = addresses * kAddressBytes;
  if (frame.size() < control_at + 1) return parse;
  // The poll/final bit aside, 0x03 is an unnumbered information frame.
  if ((static_cast<unsigned char>(frame[control_at]) & ~0x10u) != 0x03) {
    parse.refusal = Ax25Refusal::kNotUi;
    return parse;
  }
  // A missing PID byte counts as another protocol.
  if (frame.size() < control_at + 2 || static_cast<unsigned char>(frame[control_at + 1]) != 0xF0) {
    parse.refusal = Ax25Refusal::kOtherPid;
    return parse;
  }
  Ax25Packet packet;
  packet.destination = Ax25Address(frame.substr(0, kAddressBytes));
  packet.source = Ax25Address(frame.substr(kAddressBytes, kAddressBytes));
  for (std::size_t a = 2; a < addresses; ++a) packet.path.push_back(Ax25Address(frame.substr(a * kAddressBytes, kAddressBytes)));
  std::string_view info = frame.substr(control_at + 2);
  while (!info.empty() && (info.back() == '\r' || info.back() == '\n')) info.remove_suffix(1);
  packet.info = std::string(info);
  parse.packet = std::move(packet);
  return parse;
}

bool IsStationCall(std::string_view call) {
  const std::size_t dash = call.find('-');
  const std::string_view name = call.substr(0, dash);
  if (name.empty() || name.size() > 6) return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  if (dash == std::string_view::npos) return true;
  const std::string_view ssid = call.substr(dash + 1);
  // At most two digits, worth up to 15: "-15" passes, "-16" and "-015" fail.
  if (ssid.empty() || ssid.size() > 2) return false;
  int value = 0;
  for (const char c : ssid) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 15;
}

bool SameStation(std::string_view call, std::string_view station) { return Canonical(call) == Canonical(station); }

}  // namespace nevo
