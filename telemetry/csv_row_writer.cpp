// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/csv_row_writer.h"

#include "telemetry/csv_export.h"

namespace nevo {

bool CsvRowWriter::Add(const Pass& pass, std::size_t n, bool /*analog*/) {
  // Clearing m_rows first means m_output gets only frame n's row, and its result decides whether
  // adding goes on.
  m_rows.clear();
  AppendCsvRow(m_rows, pass, n, m_log_column);
  return m_output(m_rows);
}

}  // namespace nevo
