// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/line_reader.h"

#include <cerrno>

#include "telemetry/platform/file_access.h"

namespace nevo {

LineReader::LineReader(int fd, std::size_t block_size, std::uint64_t start_offset, bool skip_lf)
    : m_fd(fd), m_buffer(new char[block_size]), m_buffer_size(block_size), m_lines(start_offset, skip_lf) {}

bool LineReader::Fill() {
  if (m_eof) return false;
  for (;;) {
    const std::int64_t got = platform::ReadSome(m_fd, m_buffer.get(), m_buffer_size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) m_error = errno;
      m_eof = true;
      m_begin = m_end = 0;
      return false;
    }
    m_begin = 0;
    m_end = static_cast<std::size_t>(got);
    m_bytes_read += static_cast<std::uint64_t>(got);
    if (m_block_hook && !m_block_hook()) {
      m_stopped = true;
      m_eof = true;
      m_begin = m_end = 0;
      return false;
    }
    return true;
  }
}

bool LineReader::Next(std::string_view& line) {
  for (;;) {
    if (m_begin == m_end && !Fill()) {
      // A line cut off by a failed read or a stop is not a line; the last
      // line of a file without its line end is, once.
      const std::string_view last = m_lines.Partial();
      if (last.empty() || m_error != 0 || m_stopped || !m_last_line_ended) return false;
      line = last;
      m_last_line_ended = false;
      return true;
    }
    const char* const data = m_buffer.get();
    const char* at = data + m_begin;
    const bool ended = m_lines.Next(at, data + m_end, line);
    m_begin = static_cast<std::size_t>(at - data);
    if (ended) {
      m_last_line_ended = true;
      return true;
    }
  }
}

}  // namespace nevo
