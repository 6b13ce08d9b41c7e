// SPDX-License-Identifier: GPL-3.0-or-later
// CSV rows of frames as they are decoded, for a log that is followed: each
// frame's row goes to the output at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "telemetry/frame_sink.h"

namespace nevo {

class CsvRowWriter final : public FrameSink {
 public:
  // output takes the rows of one frame; false when it failed (it says why).
  using Output = std::function<bool(std::string_view rows)>;
  CsvRowWriter(Output output, bool log_column) : m_output(std::move(output)), m_log_column(log_column) {}

  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  // Rows go on from number first_row - 1 + n: one numbering for the life of
  // a feed across loads of the log anew.
  void NumberFrom(std::uint64_t first_row) { m_first_row = first_row; }
  [[nodiscard]] std::uint64_t RowsWritten() const { return m_rows_written; }

 private:
  Output m_output;
  bool m_log_column;
  std::uint64_t m_first_row = 1;
  std::uint64_t m_rows_written = 0;
  std::string m_rows;
};

}  // namespace nevo
