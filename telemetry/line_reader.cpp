// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace nevo {

// Splits the bytes read from one file descriptor into lines, each ending at LF, CR or CR LF. Fill
// refills the single fixed buffer, retrying an interrupted read, recording errno, and letting the
// block hook stop reading after any block. Next scans the window from m_begin to m_end and gathers
// in m_long_line a line that runs past the end of the buffer. m_skip_lf carries over from call to
// call. A returned view points into m_buffer or m_long_line.
LineReader::LineReader(int fd, std::size_t block_size) : m_fd(fd), m_buffer(block_size) {}

bool LineReader::Fill() {
  // End, error and stop are final: no read happens after any of them.
  if (m_eof) return false;
  for (;;) {
    const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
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
    // The hook runs after the block is counted; refusing it drops that block.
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
  bool spanning = false;  // part of the line is already in m_long_line
  for (;;) {
    if (m_begin == m_end && !Fill()) {
      // A line cut off by a failed read or a stop is not a line.
      if (spanning && m_error == 0 && !m_stopped) {
        line = m_long_line;
        return true;
      }
      return false;
    }
    // A CR ended the last line, so an LF right after it belongs to that line end, even across
    // buffers: "a\r" then "\nb" gives "a", "b", not "a", "", "b".
    if (m_skip_lf) {
      m_skip_lf = false;
      if (m_buffer[m_begin] == '\n') {
        ++m_begin;
        continue;
      }
    }
    const char* data = m_buffer.data();
    // The line ends at the first LF, or at a CR before it.
    const void* lf = std::memchr(data + m_begin, '\n', m_end - m_begin);
    const std::size_t lf_at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : m_end;
    // The search for CR stops at the LF, so a CR after it belongs to a later line.
    const void* cr = std::memchr(data + m_begin, '\r', lf_at - m_begin);
    const std::size_t i = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : lf_at;
    if (i == m_end) {
      if (!spanning) m_long_line.clear();
      // A limit of 0 means none; with 100, holding 90 and 20 more throws.
      if (m_max_line_bytes != 0 && m_long_line.size() + (m_end - m_begin) > m_max_line_bytes) throw std::bad_alloc();
      m_long_line.append(data + m_begin, m_end - m_begin);
      spanning = true;
      m_begin = m_end;
      continue;
    }
    const std::string_view piece(data + m_begin, i - m_begin);
    m_skip_lf = data[i] == '\r';
    m_begin = i + 1;
    if (spanning) {
      m_long_line.append(piece);
      line = m_long_line;
    } else {
      line = piece;
    }
    return true;
  }
}

}  // namespace nevo
