// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/archive_sink.h"

#include "telemetry/frame_decoder.h"
#include "telemetry/packet_header.h"
#include "telemetry/pass.h"
#include "telemetry/reception_time.h"

namespace nevo {

bool ArchiveSink::Begin(const Pass& /*pass*/, const LogStart& log) {
  // Standard input is no log a reception can name.
  m_log = log.path == "-" ? std::string() : std::string(log.path);
  return true;
}

bool ArchiveSink::Add(const Pass& pass, std::size_t n, bool /*analog*/) {
  // Every line of a log is one frame: frame n of a log read from its start is its line n.
  return Take(pass, n, m_log, n);
}

bool ArchiveSink::AddMerged(const Pass& pass, std::size_t n, bool /*analog*/) {
  // As a merge loaded as a whole hands them on.
  const std::size_t log = pass.Frames.LogIndex(n);
  return Take(pass, n, log < pass.LogFileNames.size() ? pass.LogFileNames[log] : m_log, 0);
}

bool ArchiveSink::Loaded(const Pass& pass, WholeLoad why) {
  const bool merged = why == WholeLoad::kMerged;
  for (std::size_t n = 1; n <= pass.Frames.size(); ++n) {
    const std::size_t log = pass.Frames.LogIndex(n);
    // Merged frames are in time order: their lines are no longer known.
    if (!Take(pass, n, merged && log < pass.LogFileNames.size() ? pass.LogFileNames[log] : m_log, merged ? 0 : n)) {
      return false;
    }
  }
  return Flush();
}

void ArchiveSink::End(RunEnd /*how*/) { Flush(); }

bool ArchiveSink::Take(const Pass& pass, std::size_t n, const std::string& log, std::uint64_t line) {
  if (m_failure) return false;
  const FrameRecord frame = pass.Frames[n];
  const std::optional<std::int64_t> heard = ReceptionTime(frame.Prefix);
  if (!heard) {
    ++m_without_time;
    return true;
  }
  if (m_waiting.empty()) m_waiting.reserve(kBatch);
  Reception& reception = m_waiting.emplace_back();
  reception.text = HeardFrameText(frame.FrameText);
  reception.analog = frame.Analog;
  reception.values = frame.Values;
  reception.heard = *heard;
  reception.station = m_station;
  reception.origin = m_origin;
  // A monitor's or the web log's line names the packet's sender; the path
  // is kept as the receiver keeps it live, destination first.
  if (const std::optional<PacketHeader> header = ReadPacketHeader(frame.Prefix)) {
    reception.source = header->source;
    reception.path = header->destination;
    if (!header->path.empty()) (reception.path += ',') += header->path;
  }
  reception.log = log;
  reception.line = log.empty() ? 0 : line;
  return m_waiting.size() < kBatch || Flush();
}

bool ArchiveSink::Flush() {
  if (m_failure) return false;
  if (m_waiting.empty()) return true;
  m_failure = m_archive.Add(m_waiting, m_added);
  if (!m_failure) m_offered += m_waiting.size();
  m_waiting.clear();
  return !m_failure;
}

}  // namespace nevo
