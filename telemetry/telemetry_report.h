// SPDX-License-Identifier: GPL-3.0-or-later
// The plain-text ".tlm" report: a header and one block per frame, CR LF line
// ends, Windows-1252 bytes.
#pragma once

#include <string>

#include "channel_table.h"

namespace nevo {

// Text after the title on the report's first line.
[[nodiscard]] std::string ReportAttribution();

[[nodiscard]] std::string ReportHeader();
[[nodiscard]] std::string SensorBlock(const ChannelTable& channels, const FrameRecord& frame);
[[nodiscard]] std::string AnalogBlock(const ChannelTable& channels, const FrameRecord& frame);

// Writes the report while a log is decoded. The file stays open for the whole
// load and every block goes to the operating system in one write before the
// next frame is decoded, so a crash loses at most the frame being decoded.
// After the first failure nothing more is written and Error() says why.
class TelemetryReport {
 public:
  TelemetryReport() = default;
  TelemetryReport(const TelemetryReport&) = delete;
  TelemetryReport& operator=(const TelemetryReport&) = delete;
  ~TelemetryReport();

  // Creates or replaces the file at path and writes the header.
  bool StartReport(const std::string& path);
  bool AppendSensorBlock(const ChannelTable& channels, const FrameRecord& frame);
  bool AppendAnalogBlock(const ChannelTable& channels, const FrameRecord& frame);
  // Closes the file; false when closing reported a failure.
  bool Finish();

  [[nodiscard]] bool Failed() const { return !m_error.empty(); }
  // The reason of the first failure, empty while all went well.
  [[nodiscard]] const std::string& Error() const { return m_error; }

  // Writes all of text with as few system calls as the system allows.
  // Returns 0 or the errno of the failure.
  static int WriteAll(int fd, const std::string& text);

 private:
  bool Write(const std::string& text);
  int m_fd = -1;
  std::string m_error;
  std::string m_block;  // reused for every block
};

}  // namespace nevo
