// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/json_feed.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "telemetry/packet_header.h"
#include "telemetry/pass.h"
#include "telemetry/reception_time.h"
#include "telemetry/text_encoding.h"

namespace nevo {

namespace {

// The more frames a whole load hands over than this, the more they go out in pieces.
constexpr std::size_t kPieceBytes = 1 << 20;

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return Windows1252ToUtf8(text);
}

}  // namespace

std::string JsonFeed::Line(const Pass& pass, std::size_t n, std::uint64_t number) const {
  const FrameRecord& frame = pass.Frames[n];
  const bool analog = frame.Analog;
  nlohmann::ordered_json object;
  object["frame"] = number;
  const std::optional<std::int64_t> heard = ReceptionTime(frame.Prefix);
  object["time"] = heard ? nlohmann::ordered_json(FormatReceptionTime(*heard, TimeDetail::kSeconds).replace(10, 1, "T") + "Z")
                         : nlohmann::ordered_json(nullptr);
  object["kind"] = analog ? "analog" : "sensor";
  const std::optional<PacketHeader> header = ReadPacketHeader(frame.Prefix);
  object["source"] = header ? nlohmann::ordered_json(std::string(header->source)) : nlohmann::ordered_json(nullptr);
  object["station"] = m_station.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(m_station);
  nlohmann::ordered_json channels = nlohmann::ordered_json::object();
  for (int c = 0; c < kChannelCount; ++c) {
    if ((c >= kFirstAnalogChannel) != analog) continue;
    const ChannelRecord& channel = pass.Channels[static_cast<std::size_t>(c)];
    const double value = frame.Values[c];
    nlohmann::ordered_json entry;
    entry["value"] = std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
    entry["unit"] = Windows1252ToUtf8(channel.Unit);
    channels[Trimmed(channel.Name)] = std::move(entry);
  }
  object["channels"] = std::move(channels);
  object["text"] = Windows1252ToUtf8(frame.FrameText);
  // Bytes that are no UTF-8 (none should be left) become U+FFFD rather than end the feed.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool JsonFeed::Add(const Pass& pass, std::size_t n, bool /*analog*/) {
  if (!m_output(Line(pass, n, m_written + 1))) return false;
  ++m_written;
  return true;
}

bool JsonFeed::Loaded(const Pass& pass, WholeLoad why) {
  // A log loaded anew is fed again from its start: a dashboard sees the
  // frames as the log now holds them, numbered on.
  (void)why;
  m_lines.clear();
  for (std::size_t n = 1; n <= pass.Frames.size(); ++n) {
    m_lines += Line(pass, n, ++m_written);
    if (m_lines.size() >= kPieceBytes) {
      if (!m_output(m_lines)) return false;
      m_lines.clear();
    }
  }
  return m_lines.empty() || m_output(m_lines);
}

}  // namespace nevo
