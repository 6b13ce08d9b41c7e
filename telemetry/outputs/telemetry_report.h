// SPDX-License-Identifier: GPL-3.0-or-later
// The plain-text ".tlm" report: a header and one block per frame, CR LF line
// ends, Windows-1252 bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/frame_sink.h"
#include "telemetry/outputs/report_text.h"
#include "telemetry/problem.h"
#include "telemetry/files/safe_file.h"

namespace nevo {

// Text after the title on the report's first line.
[[nodiscard]] std::string ReportAttribution();

[[nodiscard]] std::string ReportHeader();
[[nodiscard]] std::string SensorBlock(const ChannelTable& channels, const FrameRecord& frame);
[[nodiscard]] std::string AnalogBlock(const ChannelTable& channels, const FrameRecord& frame);

class ReportWriterThread;

// Writes the report while a log is decoded. Blocks collect in buffers of
// whole blocks that a thread of the report's own writes out while the next
// buffer fills, in large writes; the report is written to a
// file without a name in the log's folder and only put in place, by one
// rename, when Commit() succeeds. So a load that is killed, cancelled or
// fails leaves the previous report exactly as it was. A report started on
// an open descriptor (standard output) instead goes out as it is made and
// cannot be taken back. After the first failure nothing more is written
// and Failure() says why.
class TelemetryReport final : public FrameSink {
 public:
  TelemetryReport();
  ~TelemetryReport() override;
  TelemetryReport(const TelemetryReport&) = delete;
  TelemetryReport& operator=(const TelemetryReport&) = delete;

  // Starts the report that is to replace the file at path. Refuses a path
  // that is a link, pipe, device or folder, or that the rules refuse; they
  // are checked again before the report is put in place.
  bool StartReport(const std::string& path, const ReplaceRules& rules = {});
  // Starts the report on fd, which stays open and is not the report's own.
  bool StartReportOn(int fd);
  bool AppendSensorBlock(const ChannelTable& channels, const FrameRecord& frame);
  bool AppendAnalogBlock(const ChannelTable& channels, const FrameRecord& frame);
  // The block of frame n of the pass.
  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  // Blocks formatted apart, after what came before; text goes on empty,
  // with memory for its next blocks.
  bool AppendText(ReportText& text);
  // Writes what is buffered and puts the report in place; with
  // replace_existing false only where nothing stands at the path.
  bool Commit(bool replace_existing = true);
  // Drops the unfinished report; the file at the path stays as it was (what
  // went out on a descriptor stays out).
  void Discard();

  // Both read the file's state: only after a call above returned false, or
  // after Commit() or Discard().
  [[nodiscard]] bool Failed() const { return !m_stream_error.empty() || !m_file.Error().empty(); }
  // The first failure (kReportNotWritten: its text the reason, its file
  // the report's path where there is one), none while all went well.
  [[nodiscard]] std::optional<Problem> Failure() const;
  [[nodiscard]] const FileId& CommittedId() const { return m_file.CommittedId(); }

  // Bytes gathered before they go out in one write.
  static constexpr std::size_t kBufferBytes = 512 << 10;

 private:
  bool AppendBlock(const ChannelTable& channels, const FrameRecord& frame, bool analog);
  void StartWithHeader();
  bool StartWriter();
  bool Flush();
  // Waits for the writer thread to write all it has and ends it.
  bool StopWriter();
  // Kept apart from the file's own state, which the writer thread changes
  // when a write fails; it is brought up to date when that thread ends.
  [[nodiscard]] bool IsOpen() const { return m_open; }
  // Writes bytes to the file or the descriptor; called by one thread at a time.
  bool Write(std::string_view bytes);
  AtomicFile m_file;
  bool m_open = false;
  int m_stream_fd = -1;  // the descriptor the report goes out on, or -1 for m_file
  std::string m_stream_error;  // why writing to m_stream_fd failed
  int m_stream_errno = 0;
  std::string m_path;  // the report's path, when it is a file
  ReportBuffer m_buffer;
  std::size_t m_used = 0;
  std::unique_ptr<ReportWriterThread> m_writer;
};

}  // namespace nevo
