// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a file line by line in large blocks, without ever holding the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/line_source.h"
#include "telemetry/load/line_splitter.h"

namespace nevo {

// CR LF, a lone LF and a lone CR each end a line; a last line without a line
// end is still a line, and nothing after the final line end adds one. Lines
// keep their bytes exactly, NUL bytes included. A read error or a stop asked
// for by the block hook ends the reading at once: the line that was cut off
// is not given out.
class LineReader final : public LineSource {
 public:
  // Reads fd from where it stands, which is start_offset in the file; with
  // skip_lf the previous line ended with a CR, and an LF that follows
  // belongs to it.
  explicit LineReader(int fd, std::size_t block_size = 1 << 20, std::uint64_t start_offset = 0, bool skip_lf = false);

  // The next line without its line end, valid until the next call; false at
  // the end of the file or after a read error (see Error()).
  bool Next(std::string_view& line) override;

  // A line longer than this throws std::bad_alloc; 0 means no limit.
  void SetMaxLineBytes(std::size_t bytes) { m_lines.SetMaxLineBytes(bytes); }
  // Called after every block read, also in the middle of a long line;
  // returning false stops the reading (see Stopped()).
  void SetBlockHook(std::function<bool()> hook) { m_block_hook = std::move(hook); }

  [[nodiscard]] std::uint64_t BytesRead() const { return m_bytes_read; }
  // Whether the last line given out had its line end: only the last line
  // of a file can lack one.
  [[nodiscard]] bool LastLineEnded() const override { return m_last_line_ended; }
  // Where in the file the line after the last ended line starts, and
  // whether an LF there still belongs to that line's CR: where to go on
  // when the file grows.
  [[nodiscard]] std::uint64_t CompleteOffset() const { return m_lines.CompleteOffset(); }
  [[nodiscard]] bool PendingCr() const { return m_lines.PendingCr(); }
  // errno of a failed read, 0 when the file was read to its end.
  [[nodiscard]] int Error() const override { return m_error; }
  // Whether the block hook stopped the reading.
  [[nodiscard]] bool Stopped() const { return m_stopped; }

 private:
  bool Fill();

  int m_fd;
  // Not cleared when made: only bytes read are ever looked at, and a
  // megabyte cleared for every log would cost as much as decoding many of
  // its lines.
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_buffer_size;
  std::size_t m_begin = 0;  // first unread byte in m_buffer
  std::size_t m_end = 0;    // one past the last valid byte
  LineSplitter m_lines;
  bool m_last_line_ended = true;
  bool m_eof = false;
  bool m_stopped = false;
  int m_error = 0;
  std::function<bool()> m_block_hook;
  std::uint64_t m_bytes_read = 0;
};

}  // namespace nevo
