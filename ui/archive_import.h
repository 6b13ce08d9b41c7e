// SPDX-License-Identifier: GPL-3.0-or-later
// File, Add Logs to Archive as it runs: each log is loaded as a load loads
// it, into a pass of its own (the frames shown stay), with an ArchiveSink
// among its sinks that adds its timed frames to the archive as receptions
// of the receiving station, in batches that are each added whole or not
// at all. A cancel or a refused batch stops the import where it is; what
// was added before stays, and adding the logs again completes it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "telemetry/archive/archive.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/problem.h"

namespace nevo {

class LoadProgressWindow;

struct ImportOutcome {
  ArchiveAdded added;              // receptions and frames not there before
  std::uint64_t offered = 0;       // timed frames handed to the archive
  std::uint64_t without_time = 0;  // lines without a reception time: not added
  int logs_done = 0;               // logs read to their end
  bool cancelled = false;
  std::optional<Problem> refused;  // the archive refused a batch: the import stopped there
  QStringList log_problems;        // what went wrong with logs, "log: why" each

  // Frames the logs held that the archive had already.
  [[nodiscard]] std::uint64_t FramesThere() const { return offered > added.frames ? offered - added.frames : 0; }
};

// Adds the frames of logs to archive as heard by station (empty: not
// known), decoded with settings' correction, with progress on the window.
[[nodiscard]] ImportOutcome ImportLogs(Archive& archive, const QStringList& logs, const std::string& station,
                                       LoadSettings settings, LoadProgressWindow& progress);

// What the window says after adding logs to the archive shown as target.
[[nodiscard]] QString ImportText(const QString& target, int logs, const ImportOutcome& outcome);

}  // namespace nevo
