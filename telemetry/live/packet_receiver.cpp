// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/packet_receiver.h"

#include <algorithm>

#include "telemetry/frame_decoder.h"

namespace nevo {

namespace {

// What a sender wrote as its call and path, kept only when it is printable
// text of a sensible length: nothing else reaches an archive or a screen.
constexpr std::size_t kMaxCall = 16;
constexpr std::size_t kMaxPath = 128;
// Returns the text unchanged, or an empty view when it is longer than most or has any character
// outside '!'..'~': "N0CALL-9" passes, while "N0 CALL" gives nothing.
std::string_view Printable(std::string_view text, std::size_t most) {
  const bool printable = text.size() <= most && std::all_of(text.begin(), text.end(), [](char c) {
    return c > ' ' && c < 0x7f;
  });
  return printable ? text : std::string_view();
}

// A network line longer than this is no packet: it is dropped.
constexpr std::size_t kMaxTextLine = 2048;
}  // namespace

// The KISS decoder's callback captures this, so each decoded frame goes to this receiver's
// OnFrame; the port the decoder reports is not used.
PacketReceiver::PacketReceiver(std::vector<std::string> sources, LineHandler handler)
    : m_sources(std::move(sources)),
      m_handler(std::move(handler)),
      m_kiss([this](int /*port*/, std::string_view frame) { OnFrame(frame); }) {}

// The old decoder's counts go into the running totals before it is replaced, so Received() and
// IgnoredFor() keep counting across connections, while any half-decoded frame is dropped.
void PacketReceiver::Reset() {
  m_kiss_commands += m_kiss.Commands();
  m_kiss_dropped += m_kiss.Dropped();
  m_kiss = KissDecoder([this](int /*port*/, std::string_view frame) { OnFrame(frame); });
  m_text.clear();
  m_overlong = false;
}

// KISS commands and broken KISS frames never reach OnFrame, so the decoder counts them and they
// are added here: earlier connections' totals plus the current decoder's.
std::uint64_t PacketReceiver::IgnoredFor(Ignored reason) const {
  const std::uint64_t counted = m_ignored[static_cast<int>(reason)];
  if (reason == Ignored::kKissCommand) return counted + m_kiss_commands + m_kiss.Commands();
  if (reason == Ignored::kBroken) return counted + m_kiss_dropped + m_kiss.Dropped();
  return counted;
}

std::uint64_t PacketReceiver::IgnoredPackets() const {
  std::uint64_t all = 0;
  for (int reason = 0; reason < kIgnoredReasons; ++reason) all += IgnoredFor(static_cast<Ignored>(reason));
  return all;
}

std::string PacketReceiver::IgnoredText() const {
  std::string text = std::to_string(OtherPackets()) + " packets of other stations or shapes ignored";
  // OtherPackets() is two of the five terms that IgnoredPackets() sums, so rest counts the other
  // three reasons.
  const std::uint64_t rest = IgnoredPackets() - OtherPackets();
  if (rest == 0) return text;
  text += ", " + std::to_string(rest) + (rest == 1 ? " other packet" : " other packets") + " ignored (";
  struct Reason {
    Ignored reason;
    const char* one;
    const char* many;
  };
  static constexpr Reason kReasons[] = {
      {Ignored::kNotUi, "not a UI frame", "not UI frames"},
      {Ignored::kKissCommand, "KISS command", "KISS commands"},
      {Ignored::kBroken, "broken or oversize", "broken or oversize"},
  };
  const char* separator = "";
  // Reasons with no packets are left out, and the separator only starts after the first printed
  // one: 1 not UI and 2 broken give "(1 not a UI frame, 2 broken or oversize)".
  for (const Reason& reason : kReasons) {
    const std::uint64_t count = IgnoredFor(reason.reason);
    if (count == 0) continue;
    text += separator + std::to_string(count) + " " + (count == 1 ? reason.one : reason.many);
    separator = ", ";
  }
  return text + ")";
}

void PacketReceiver::OnFrame(std::string_view frame) {
  ++m_received;
  const Ax25Parse parse = ParseAx25(frame);
  if (!parse.packet) {
    Count(parse.refusal == Ax25Refusal::kMalformed ? Ignored::kBroken : Ignored::kNotUi);
    return;
  }
  // The path is built in a member because Sender().path points into it while the handler runs.
  m_path = parse.packet->destination;
  for (const std::string& digipeater : parse.packet->path) m_path += "," + digipeater;
  Offer(parse.packet->source, m_path, parse.packet->info, frame);
}

void PacketReceiver::Offer(std::string_view source, std::string_view path, std::string_view info,
                           std::string_view frame) {
  if (!m_sources.empty() &&
      std::none_of(m_sources.begin(), m_sources.end(), [&](const std::string& station) { return SameStation(source, station); })) {
    Count(Ignored::kOtherStation);
    return;
  }
  // Whatever else a sender puts in a packet (control bytes, a second line,
  // a forged reception time) never reaches the station log or a terminal.
  if (!IsWholeFrame(info)) {
    Count(Ignored::kNotAFrame);
    return;
  }
  ++m_kept;
  // These views point at the caller's buffers and m_path, so m_from is cleared right after the
  // handler returns.
  m_from = From{Printable(source, kMaxCall), Printable(path, kMaxPath), frame};
  m_handler(info);
  m_from = From{};
}

void PacketReceiver::FeedNetworkText(std::string_view bytes) {
  for (const char c : bytes) {
    // CR or LF ends a line, so CRLF ends it once and then meets an empty line, which is skipped.
    if (c == '\n' || c == '\r') {
      if (!m_text.empty()) OnNetworkLine(m_text);
      m_text.clear();
      m_overlong = false;
    } else if (m_overlong) {
      continue;
    } else if (m_text.size() < kMaxTextLine) {
      m_text += c;
    } else {
      // The 2049th character counts the line once as broken and as received; m_overlong then drops
      // the rest up to the next line end.
      Count(Ignored::kBroken);
      ++m_received;
      m_text.clear();
      m_overlong = true;
    }
  }
}

void PacketReceiver::OnNetworkLine(std::string_view line) {
  ++m_received;
  // Never empty here, because FeedNetworkText passes only non-empty lines.
  if (line.front() == '#') return;  // the server's greeting, login answer and keep-alives
  const std::size_t colon = line.find(':');
  const std::size_t arrow = line.find('>');
  // For "N0CALL>APRS,WIDE1-1:hello", arrow is 6 and colon is 19, giving source "N0CALL", path
  // "APRS,WIDE1-1" (19-6-1 = 12 characters) and info "hello"; a first '>' at the start or after
  // the first colon leaves no source.
  if (colon == std::string_view::npos || arrow == std::string_view::npos || arrow > colon || arrow == 0) {
    Count(Ignored::kBroken);
    return;
  }
  Offer(line.substr(0, arrow), line.substr(arrow + 1, colon - arrow - 1), line.substr(colon + 1));
}

std::string PacketReceiver::NetworkLogin(std::string_view call, std::string_view version,
                                         const std::vector<std::string>& sources) {
  // Each source becomes a /CALL part of one b filter, so {"A","B-9"} gives " filter b/A/B-9".
  std::string login = "user " + std::string(call) + " pass -1 vers nevo-telemetry-decoder " + std::string(version);
  if (!sources.empty()) {
    login += " filter b";
    for (const std::string& source : sources) login += "/" + source;
  }
  return login + "\r\n";
}

}  // namespace nevo
