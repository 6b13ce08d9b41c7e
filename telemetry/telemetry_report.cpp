// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry_report.h"

#include <cmath>

#include "value_text.h"
#include "version.h"

namespace nevo {

namespace {

constexpr const char* kLineEnd = "\r\n";

void AppendLine(std::string& out, std::string_view text) {
  out += text;
  out += kLineEnd;
}

void AppendValueLine(std::string& out, const ChannelRecord& channel, const std::string& value) {
  out += channel.Name;
  out += " : ";
  out += value;
  out += kLineEnd;
}

void AppendUnitValueLine(std::string& out, const ChannelRecord& channel, double value) {
  out += channel.Name;
  out += " : ";
  AppendThreeDecimals(out, value);
  out += ' ';
  out += channel.Unit;
  out += kLineEnd;
}

void BuildSensorBlock(std::string& out, const ChannelTable& channels, const FrameRecord& frame) {
  AppendLine(out, frame.Prefix);
  AppendLine(out, frame.FrameText);
  AppendLine(out, "TimeStamp           : " + FormatTimeStamp(std::llround(frame.TimeStamp)));
  out += kLineEnd;
  for (int c = 0; c < kSunSensorCount; ++c) AppendValueLine(out, channels[c], FormatShortest(frame.Values[c]));
  for (int c = kSunSensorCount; c < kFirstAnalogChannel; ++c) AppendUnitValueLine(out, channels[c], frame.Values[c]);
  out += kLineEnd;
  out += kLineEnd;
}

void BuildAnalogBlock(std::string& out, const ChannelTable& channels, const FrameRecord& frame) {
  AppendLine(out, frame.Prefix);
  AppendLine(out, frame.FrameText);
  out += kLineEnd;
  for (int c = kFirstAnalogChannel; c < kChannelCount - 1; ++c) AppendUnitValueLine(out, channels[c], frame.Values[c]);
  // The interval is written without its unit.
  AppendValueLine(out, channels[kChannelCount - 1], FormatShortest(frame.Values[kChannelCount - 1]));
  out += kLineEnd;
  out += kLineEnd;
}

}  // namespace

std::string ReportAttribution() { return std::string("Version ") + kVersion + " for Linux"; }

std::string ReportHeader() {
  std::string out;
  AppendLine(out, "Nevo Telemetry Decoder   " + ReportAttribution());
  AppendLine(out, std::string(54, '='));
  out += kLineEnd;
  return out;
}

std::string SensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  std::string out;
  BuildSensorBlock(out, channels, frame);
  return out;
}

std::string AnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  std::string out;
  BuildAnalogBlock(out, channels, frame);
  return out;
}

bool TelemetryReport::StartReport(const std::string& path, const std::vector<ProtectedFile>& protect) {
  m_buffer.clear();
  m_buffer.reserve(kBufferBytes + 4096);
  if (!m_file.Open(path, protect)) return false;
  m_buffer += ReportHeader();
  return true;
}

bool TelemetryReport::AppendSensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  if (!m_file.IsOpen()) return false;
  BuildSensorBlock(m_buffer, channels, frame);
  return m_buffer.size() < kBufferBytes || Flush();
}

bool TelemetryReport::AppendAnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  if (!m_file.IsOpen()) return false;
  BuildAnalogBlock(m_buffer, channels, frame);
  return m_buffer.size() < kBufferBytes || Flush();
}

bool TelemetryReport::Flush() {
  const bool written = m_file.Write(m_buffer);
  m_buffer.clear();
  return written;
}

bool TelemetryReport::Commit() {
  if (!m_file.IsOpen()) return false;
  return Flush() && m_file.Commit();
}

void TelemetryReport::Discard() {
  m_buffer.clear();
  m_file.Discard();
}

}  // namespace nevo
