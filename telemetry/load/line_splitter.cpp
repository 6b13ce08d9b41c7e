// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/line_splitter.h"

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
  // Each unaligned 16-byte load gives one mask bit per byte that is CR or LF, and ctz picks the
  // first. Bytes left over, fewer than 16, go to the plain loop below.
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

void LineSplitter::Keep(const char* from, const char* to) {
  const auto bytes = static_cast<std::size_t>(to - from);
  // The limit counts the bytes already kept plus the new ones. With a limit of 100, 90 kept and 20
  // new, it throws before appending, so m_partial and m_offset stay as they were.
  if (m_max_line_bytes != 0 && m_partial.size() + bytes > m_max_line_bytes) throw std::bad_alloc();
  m_partial.append(from, to);
  m_offset += bytes;
}

}  // namespace nevo
