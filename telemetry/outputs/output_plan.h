// SPDX-License-Identifier: GPL-3.0-or-later
// Which files one run may write. A run (a nevo-tlm command, a load of
// several logs, the window's exports) reads logs and writes reports, a CSV
// file and pictures; this is the one place that decides what each may
// replace: never a log of the run or a hard link of one, never a report
// another log of the run claimed or wrote, a CSV only over an empty file or
// an earlier export and a report at a name the user gave only over an empty
// file or an earlier report unless forced, and nothing through a link, pipe
// or device (AtomicFile refuses those). The files are kept by identity, so
// a run of many logs looks each up at once.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "telemetry/files/safe_file.h"

namespace nevo {

class OutputPlan {
 public:
  // The file at path (following links) is never written by this run; how
  // messages name it. False when nothing is there.
  bool Protect(const std::string& path, std::string description);
  void Protect(const FileId& id, std::string description);

  // Claims the report at report for log, the run's log number index.
  // Empty when it is free or that log's own; otherwise the log that claimed
  // it first, and this one gets no report.
  [[nodiscard]] std::string ClaimReport(const std::string& report, const std::string& log, std::size_t index);

  // Whether a CSV may be written at path: freely over nothing, an empty
  // file or a CSV export of this program; only when the user says so (a
  // question, or --force) over another file; never over a report this run
  // claimed, a protected file, a link, pipe, device or folder. why says
  // what stands there when it is not free.
  enum class Verdict { kFree, kAsk, kNever };
  struct CsvVerdict {
    Verdict verdict = Verdict::kFree;
    std::string why;
  };
  [[nodiscard]] CsvVerdict CsvTarget(const std::string& path) const;

  // What the report of a log (identity log, where it is a file) may
  // replace: no protected file, not the log itself, and when the user named
  // the report, unless forced, only nothing, an empty file or an earlier
  // report. The rules refer to this plan, which must outlive their use.
  [[nodiscard]] ReplaceRules ReportRules(const std::optional<FileId>& log, bool named, bool force) const;

  // The files nothing of this run may replace.
  [[nodiscard]] const ProtectedFiles& Protected() const { return m_protected; }

 private:
  ProtectedFiles m_protected;
  struct Claim {
    std::string log;
    std::size_t index;
  };
  std::map<std::string, Claim> m_claimed_reports;  // place key -> the log whose report it is
};

}  // namespace nevo
