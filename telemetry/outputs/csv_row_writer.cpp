// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/csv_row_writer.h"

#include "telemetry/outputs/csv_export.h"

namespace nevo {

bool CsvRowWriter::Add(const Pass& pass, std::size_t n, bool /*analog*/) {
  m_rows.clear();
  AppendCsvRow(m_rows, pass, n, m_log_column, m_first_row - 1 + n);
  if (!m_output(m_rows)) return false;
  ++m_rows_written;
  return true;
}

}  // namespace nevo
