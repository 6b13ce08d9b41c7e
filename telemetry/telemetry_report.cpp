// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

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

TelemetryReport::~TelemetryReport() { Finish(); }

int TelemetryReport::WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

bool TelemetryReport::StartReport(const std::string& path) {
  Finish();
  m_error.clear();
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m_fd < 0) {
    m_error = std::strerror(errno);
    return false;
  }
  return Write(ReportHeader());
}

bool TelemetryReport::AppendSensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  if (Failed()) return false;
  m_block.clear();
  BuildSensorBlock(m_block, channels, frame);
  return Write(m_block);
}

bool TelemetryReport::AppendAnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  if (Failed()) return false;
  m_block.clear();
  BuildAnalogBlock(m_block, channels, frame);
  return Write(m_block);
}

bool TelemetryReport::Write(const std::string& text) {
  if (m_fd < 0) return false;
  if (const int error = WriteAll(m_fd, text); error != 0) {
    m_error = std::strerror(error);
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  return true;
}

bool TelemetryReport::Finish() {
  if (m_fd < 0) return !Failed();
  const int result = ::close(m_fd);
  m_fd = -1;
  if (result != 0 && !Failed()) m_error = std::strerror(errno);
  return !Failed();
}

}  // namespace nevo
