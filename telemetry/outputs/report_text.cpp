// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "telemetry/value_text.h"

namespace nevo {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Writes a block at a place that has room for it (see MaxBlockBytes), with
// no allocation and no check per character: a million blocks are written
// in the time the disk takes to store them.
class BlockWriter {
 public:
  static constexpr std::size_t kNameWidth = 19;

  explicit BlockWriter(char* out) : m_out(out) {}
  [[nodiscard]] char* end() const { return m_out; }

  void Text(std::string_view text) {
    if (text.empty()) return;  // an empty view may have no data, which memcpy must not get
    std::memcpy(m_out, text.data(), text.size());
    m_out += text.size();
  }
  void LineEnd() {
    m_out[0] = '\r';
    m_out[1] = '\n';
    m_out += 2;
  }
  void Line(std::string_view text) {
    Text(text);
    LineEnd();
  }
  // "Name : ", with the fixed-width names copied as one piece.
  void NameColon(const ChannelRecord& channel) {
    if (channel.Name.size() == kNameWidth) {
      std::memcpy(m_out, channel.Name.data(), kNameWidth);
      std::memcpy(m_out + kNameWidth, " : ", 3);
      m_out += kNameWidth + 3;
    } else {
      Text(channel.Name);
      Text(" : ");
    }
  }
  // "Name : value" in the shortest form.
  void ValueLine(const ChannelRecord& channel, double value) {
    NameColon(channel);
    m_out = WriteShortest(m_out, value);
    LineEnd();
  }
  // "Name : value unit" in the "0.0##" form.
  void UnitValueLine(const ChannelRecord& channel, double value) {
    NameColon(channel);
    m_out = WriteThreeDecimals(m_out, value);
    *m_out++ = ' ';
    Text(channel.Unit);
    LineEnd();
  }

 private:
  char* m_out;
};

char* WriteSensorBlockAt(char* out, const ChannelTable& channels, const FrameRecord& frame) {
  BlockWriter block(out);
  block.Line(frame.Prefix);
  block.Line(frame.FrameText);
  block.Text("TimeStamp           : ");
  char* const stamp_end = WriteTimeStamp(block.end(), std::llround(frame.TimeStamp));
  block = BlockWriter(stamp_end);
  block.LineEnd();
  block.LineEnd();
  for (int c = 0; c < kSunSensorCount; ++c) block.ValueLine(channels[c], frame.Values[c]);
  for (int c = kSunSensorCount; c < kFirstAnalogChannel; ++c) block.UnitValueLine(channels[c], frame.Values[c]);
  block.LineEnd();
  block.LineEnd();
  return block.end();
}

char* WriteAnalogBlockAt(char* out, const ChannelTable& channels, const FrameRecord& frame) {
  BlockWriter block(out);
  block.Line(frame.Prefix);
  block.Line(frame.FrameText);
  block.LineEnd();
  for (int c = kFirstAnalogChannel; c < kChannelCount - 1; ++c) block.UnitValueLine(channels[c], frame.Values[c]);
  // The interval is written without its unit.
  block.ValueLine(channels[kChannelCount - 1], frame.Values[kChannelCount - 1]);
  block.LineEnd();
  block.LineEnd();
  return block.end();
}


}  // namespace

std::size_t MaxReportBlockBytes(const ChannelTable& channels, const FrameRecord& frame) {
  std::size_t bytes = frame.Prefix.size() + frame.FrameText.size() + 64;
  for (const ChannelRecord& channel : channels) bytes += channel.Name.size() + channel.Unit.size() + kMaxNumberText + 8;
  return bytes;
}

char* WriteReportBlock(char* out, const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  return analog ? WriteAnalogBlockAt(out, channels, frame) : WriteSensorBlockAt(out, channels, frame);
}

void ReportText::Add(const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  const std::size_t room = MaxReportBlockBytes(channels, frame);
  if (m_buffer.capacity - m_used < room) {
    Reserve(std::max({2 * m_buffer.capacity, m_used + room, kFirstBytes}));
  }
  char* const start = m_buffer.bytes.get() + m_used;
  m_used += static_cast<std::size_t>(WriteReportBlock(start, channels, frame, analog) - start);
}

void ReportText::Reserve(std::size_t bytes) {
  if (m_buffer.capacity >= bytes) return;
  ReportBuffer bigger = ReportBuffer::OfSize(bytes);
  if (m_used != 0) std::memcpy(bigger.bytes.get(), m_buffer.bytes.get(), m_used);
  m_buffer = std::move(bigger);
}

ReportBuffer ReportText::Take(ReportBuffer spare) {
  ReportBuffer full = std::move(m_buffer);
  m_buffer = std::move(spare);
  m_used = 0;
  return full;
}

}  // namespace nevo
