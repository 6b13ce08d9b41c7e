// SPDX-License-Identifier: GPL-3.0-or-later
// CSV rows of frames as they are decoded, for a log that is streamed or
// followed: each frame's row goes to the output at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "telemetry/frame_sink.h"
#include "telemetry/limits/limit_watch.h"

namespace nevo {

class CsvRowWriter final : public FrameSink {
 public:
  // output takes the rows of one frame; false when it failed (it says why).
  using Output = std::function<bool(std::string_view rows)>;
  // Writes the CSV of all the pass's frames, header and all; false when it
  // failed (it says why).
  using WholeOutput = std::function<bool(const Pass& pass)>;
  CsvRowWriter(Output output, bool log_column) : m_output(std::move(output)), m_log_column(log_column) {}

  // A log's frames loaded as a whole go to whole: every time, so that a
  // file holds the log's frames as they are now; or, when one_for_run, only
  // the first time, every later load's frames going on as rows numbered on
  // under the one header (a feed, or a live session's file across days).
  // Without it, frames loaded as a whole are rows numbered on.
  void WriteWholeLoads(WholeOutput whole, bool one_for_run) {
    m_whole = std::move(whole);
    m_one_for_run = one_for_run;
  }

  // Rows get a limit state column per limited channel (as CsvHeader's with
  // these limits): limits must outlive this.
  void UseLimits(const Limits* limits);

  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  bool Loaded(const Pass& pass, WholeLoad why) override;
  // Rows go on from number first_row - 1 + n.
  void NumberFrom(std::uint64_t first_row) { m_first_row = first_row; }
  [[nodiscard]] std::uint64_t RowsWritten() const { return m_rows_written; }

 private:
  Output m_output;
  bool m_log_column;
  WholeOutput m_whole;
  bool m_one_for_run = false;
  bool m_whole_written = false;  // the run's one CSV has its header
  std::uint64_t m_first_row = 1;
  std::uint64_t m_rows_written = 0;
  std::string m_rows;
  const Limits* m_limits = nullptr;
  std::optional<LimitWatch> m_watch;
  std::vector<LimitEvent> m_events;
};

}  // namespace nevo
