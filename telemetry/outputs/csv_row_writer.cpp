// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/csv_row_writer.h"

#include "telemetry/outputs/csv_export.h"
#include "telemetry/pass.h"

namespace nevo {

void CsvRowWriter::UseLimits(const Limits* limits) {
  m_limits = limits;
  m_watch.reset();
  if (limits != nullptr) m_watch.emplace(*limits);
}

bool CsvRowWriter::Add(const Pass& pass, std::size_t n, bool /*analog*/) {
  m_rows.clear();
  CsvSelection selection;
  if (m_watch) {
    const FrameRecord frame = pass.Frames[n];
    m_events.clear();
    m_watch->Look(frame.Analog, frame.Values, m_events);
    selection.limits = m_limits;
  }
  AppendCsvRow(m_rows, pass, n, m_log_column, m_first_row - 1 + n, selection, m_watch ? &*m_watch : nullptr);
  if (!m_output(m_rows)) return false;
  ++m_rows_written;
  return true;
}

bool CsvRowWriter::Loaded(const Pass& pass, WholeLoad /*why*/) {
  const std::size_t frames = pass.Frames.size();
  // The pass holds the log from its start: the limit states start again.
  if (m_watch) m_watch->Restart();
  if (m_whole && !(m_one_for_run && m_whole_written)) {
    m_whole_written = m_one_for_run;
    m_first_row = 1;
    if (!m_whole(pass)) return false;
    if (m_one_for_run) m_rows_written = frames;
    // The rows to come go on from the states of the frames written whole.
    for (std::size_t n = 1; m_watch && n <= frames; ++n) {
      const FrameRecord frame = pass.Frames[n];
      m_events.clear();
      m_watch->Look(frame.Analog, frame.Values, m_events);
    }
    return true;
  }
  // One numbering for the life of the CSV: the frames loaded go on from
  // the last row it had, and so do the frames added after them.
  m_first_row = m_rows_written + 1;
  for (std::size_t n = 1; n <= frames; ++n) {
    if (!Add(pass, n, pass.Frames.IsAnalog(n))) return false;
  }
  m_first_row = m_rows_written + 1 - frames;
  return true;
}

}  // namespace nevo
