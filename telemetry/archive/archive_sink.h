// SPDX-License-Identifier: GPL-3.0-or-later
// Frames into the archive as a run decodes them: each frame with a
// reception time becomes a reception of the receiving station, from its
// log and line, added in batches. A frame without a reception time (a log
// without prefixes) cannot be placed in the archive's time and is counted
// instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/archive/reception.h"
#include "telemetry/archive/archive.h"
#include "telemetry/frame_sink.h"
#include "telemetry/problem.h"

namespace nevo {

class ArchiveSink final : public FrameSink {
 public:
  // The most receptions that wait for one transaction.
  static constexpr std::size_t kBatch = 20000;

  // station: the receiving station's call, empty when not known.
  ArchiveSink(Archive& archive, std::string station, ReceptionOrigin origin = ReceptionOrigin::kLog)
      : m_archive(archive), m_station(std::move(station)), m_origin(origin) {}

  bool Begin(const Pass& pass, const LogStart& log) override;
  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  bool AddMerged(const Pass& pass, std::size_t n, bool analog) override;
  bool Loaded(const Pass& pass, WholeLoad why) override;
  void End(RunEnd how) override;

  // Adds the receptions that wait; false (Failure() says why) when the
  // archive refused them.
  bool Flush();
  [[nodiscard]] const ArchiveAdded& Added() const { return m_added; }
  [[nodiscard]] std::uint64_t WithoutTime() const { return m_without_time; }
  // Receptions offered that the archive had already (a log added again).
  [[nodiscard]] std::uint64_t AlreadyThere() const { return m_offered - m_added.receptions; }
  [[nodiscard]] const std::optional<Problem>& Failure() const { return m_failure; }

 private:
  // Frame n as heard, from log and line (0: not known); false when the
  // archive failed.
  bool Take(const Pass& pass, std::size_t n, const std::string& log, std::uint64_t line);

  Archive& m_archive;
  std::string m_station;
  ReceptionOrigin m_origin;
  std::string m_log;  // the log whose frames come
  std::vector<Reception> m_waiting;
  ArchiveAdded m_added;
  std::uint64_t m_without_time = 0;
  std::uint64_t m_offered = 0;  // receptions in batches the archive took
  std::optional<Problem> m_failure;
};

}  // namespace nevo
