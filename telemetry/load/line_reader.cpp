// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#if defined(__SSE2__) && !defined(NEVO_NO_SIMD)
#include <emmintrin.h>
#endif

namespace nevo {

// One pass, sixteen bytes at a time.
const char* FindLineEnd(const char* p, std::size_t n) {
  const char* const end = p + n;
#if defined(__SSE2__) && !defined(NEVO_NO_SIMD)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; p + 16 <= end; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p != end; ++p) {
    if (*p == '\r' || *p == '\n') return p;
  }
  return end;
}

LineReader::LineReader(int fd, std::size_t block_size, std::uint64_t start_offset, bool skip_lf)
    : m_fd(fd), m_buffer(block_size), m_skip_lf(skip_lf), m_complete_offset(start_offset) {}

bool LineReader::Fill() {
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
        m_last_line_ended = false;
        return true;
      }
      return false;
    }
    if (m_skip_lf) {
      m_skip_lf = false;
      if (m_buffer[m_begin] == '\n') {
        ++m_begin;
        ++m_complete_offset;
        continue;
      }
    }
    const char* data = m_buffer.data();
    // The line ends at the first LF or CR.
    const auto i = static_cast<std::size_t>(FindLineEnd(data + m_begin, m_end - m_begin) - data);
    if (i == m_end) {
      if (!spanning) m_long_line.clear();
      if (m_max_line_bytes != 0 && m_long_line.size() + (m_end - m_begin) > m_max_line_bytes) throw std::bad_alloc();
      m_long_line.append(data + m_begin, m_end - m_begin);
      spanning = true;
      m_begin = m_end;
      continue;
    }
    const std::string_view piece(data + m_begin, i - m_begin);
    m_skip_lf = data[i] == '\r';
    m_complete_offset += (spanning ? m_long_line.size() : 0) + piece.size() + 1;
    m_last_line_ended = true;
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
