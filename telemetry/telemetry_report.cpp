// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry_report.h"

#include <cmath>
#include <cstring>

#include "value_text.h"
#include "version.h"

namespace nevo {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Writes a block at a place that has room for it (see MaxBlockBytes), with
// no allocation and no check per character: a million blocks are written
// in the time the disk takes to store them.
class BlockWriter {
 public:
  explicit BlockWriter(char* out) : m_out(out) {}
  [[nodiscard]] char* end() const { return m_out; }

  void Text(std::string_view text) {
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
  // "Name : value" in the shortest form.
  void ValueLine(const ChannelRecord& channel, double value) {
    Text(channel.Name);
    Text(" : ");
    m_out = WriteShortest(m_out, value);
    LineEnd();
  }
  // "Name : value unit" in the "0.0##" form.
  void UnitValueLine(const ChannelRecord& channel, double value) {
    Text(channel.Name);
    Text(" : ");
    m_out = WriteThreeDecimals(m_out, value);
    *m_out++ = ' ';
    Text(channel.Unit);
    LineEnd();
  }

 private:
  char* m_out;
};

char* WriteSensorBlock(char* out, const ChannelTable& channels, const FrameRecord& frame) {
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

char* WriteAnalogBlock(char* out, const ChannelTable& channels, const FrameRecord& frame) {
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

// The most bytes a frame's block can take.
std::size_t MaxBlockBytes(const ChannelTable& channels, const FrameRecord& frame) {
  std::size_t bytes = frame.Prefix.size() + frame.FrameText.size() + 64;
  for (const ChannelRecord& channel : channels) bytes += channel.Name.size() + channel.Unit.size() + kMaxNumberText + 8;
  return bytes;
}

std::string BlockText(const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  std::string out(MaxBlockBytes(channels, frame), '\0');
  char* const end = analog ? WriteAnalogBlock(out.data(), channels, frame) : WriteSensorBlock(out.data(), channels, frame);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

}  // namespace

std::string ReportAttribution() { return std::string("Version ") + kVersion + " for Linux"; }

std::string ReportHeader() {
  return "Nevo Telemetry Decoder   " + ReportAttribution() + kLineEnd + std::string(54, '=') + kLineEnd + kLineEnd;
}

std::string SensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return BlockText(channels, frame, false);
}

std::string AnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return BlockText(channels, frame, true);
}

bool TelemetryReport::StartReport(const std::string& path, const std::vector<ProtectedFile>& protect) {
  if (!m_buffer) m_buffer = std::make_unique<char[]>(kBufferBytes);
  m_used = 0;
  if (!m_file.Open(path, protect)) return false;
  const std::string header = ReportHeader();
  std::memcpy(m_buffer.get(), header.data(), header.size());
  m_used = header.size();
  return true;
}

bool TelemetryReport::AppendSensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return AppendBlock(channels, frame, false);
}

bool TelemetryReport::AppendAnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return AppendBlock(channels, frame, true);
}

bool TelemetryReport::AppendBlock(const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  if (!m_file.IsOpen()) return false;
  const std::size_t room = MaxBlockBytes(channels, frame);
  if (room > kBufferBytes - m_used && !Flush()) return false;
  if (room > kBufferBytes) return m_file.Write(BlockText(channels, frame, analog));  // a huge line of its own
  char* const start = m_buffer.get() + m_used;
  char* const end = analog ? WriteAnalogBlock(start, channels, frame) : WriteSensorBlock(start, channels, frame);
  m_used += static_cast<std::size_t>(end - start);
  return true;
}

bool TelemetryReport::Flush() {
  const bool written = m_file.Write(std::string_view(m_buffer.get(), m_used));
  m_used = 0;
  return written;
}

bool TelemetryReport::Commit() {
  if (!m_file.IsOpen()) return false;
  return Flush() && m_file.Commit();
}

void TelemetryReport::Discard() {
  m_used = 0;
  m_file.Discard();
}

}  // namespace nevo
