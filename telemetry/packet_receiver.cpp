// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/packet_receiver.h"

#include "telemetry/frame_decoder.h"

namespace nevo {

namespace {
// A network line longer than this is no packet: it is dropped.
constexpr std::size_t kMaxTextLine = 2048;
}  // namespace

// Turns packets from a KISS modem or from the APRS network's text into log lines for the handler.
// KISS bytes go through the decoder to OnFrame, which parses AX.25 and passes only UI packets on
// to Offer. Network text is cut into lines by FeedNetworkText and split into source and
// information by OnNetworkLine before Offer. Offer alone decides what is kept and counts each
// packet it is offered as kept or other.
PacketReceiver::PacketReceiver(std::vector<std::string> sources, LineHandler handler)
    : m_sources(std::move(sources)),
      m_handler(std::move(handler)),
      m_kiss([this](int /*port*/, std::string_view frame) { OnFrame(frame); }) {}

void PacketReceiver::Reset() {
  // A new decoder drops any half-received frame, and its callback is bound to this object again.
  m_kiss = KissDecoder([this](int /*port*/, std::string_view frame) { OnFrame(frame); });
  m_text.clear();
}

void PacketReceiver::OnFrame(std::string_view frame) {
  const Ax25Parse parse = ParseAx25(frame);
  if (!parse.packet) {
    ++m_non_ui;
    return;
  }
  Offer(parse.packet->source, parse.packet->info);
}

void PacketReceiver::Offer(std::string_view source, std::string_view info) {
  bool keep = false;
  if (m_sources.empty()) {
    keep = LooksLikeFrame(info);
  } else {
    // A packet is kept when its source matches any listed station, as SameStation judges it.
    for (const std::string& station : m_sources) keep = keep || SameStation(source, station);
  }
  // A line end inside would make two log lines of one packet.
  keep = keep && info.find_first_of("\r\n") == std::string_view::npos;
  if (!keep) {
    ++m_other;
    return;
  }
  ++m_kept;
  m_handler(info);
}

void PacketReceiver::FeedNetworkText(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n' || c == '\r') {
      // Characters stop being added once a line passes kMaxTextLine, and such a line is dropped
      // whole at its end; the empty line between CR and LF is skipped.
      if (!m_text.empty() && m_text.size() <= kMaxTextLine) OnNetworkLine(m_text);
      m_text.clear();
    } else if (m_text.size() <= kMaxTextLine) {
      m_text += c;
    }
  }
}

void PacketReceiver::OnNetworkLine(std::string_view line) {
  // Never empty: FeedNetworkText passes only lines that have characters.
  if (line.front() == '#') return;  // the server's greeting, login answer and keep-alives
  const std::size_t colon = line.find(':');
  const std::size_t arrow = line.find('>');
  // The '>' must come before the first colon and not start the line, so the source is never empty.
  if (colon == std::string_view::npos || arrow == std::string_view::npos || arrow > colon || arrow == 0) {
    ++m_other;
    return;
  }
  Offer(line.substr(0, arrow), line.substr(colon + 1));
}

std::string PacketReceiver::NetworkLogin(std::string_view call, std::string_view version,
                                         const std::vector<std::string>& sources) {
  std::string login = "user " + std::string(call) + " pass -1 vers nevo-telemetry-decoder " + std::string(version);
  if (!sources.empty()) {
    login += " filter b";
    // Each source adds "/CALL" to the filter; without sources the login asks for no filter.
    for (const std::string& source : sources) login += "/" + source;
  }
  return login + "\r\n";
}

}  // namespace nevo
