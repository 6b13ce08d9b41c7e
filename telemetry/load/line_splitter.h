// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule of where lines end, for bytes however they arrive: CR LF, a
// lone LF and a lone CR each end a line, and an LF right after a CR belongs
// to that CR's line, even when it comes with the next bytes. Lines keep
// their bytes exactly, NUL bytes included. The line reader, the follower
// and the block decoder's edges all split by it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nevo {

// The first CR or LF in [p, p + n), or p + n.
[[nodiscard]] const char* FindLineEnd(const char* p, std::size_t n);

class LineSplitter {
 public:
  // Splits the bytes from offset on; with pending_cr the bytes before ended
  // with a CR, and an LF that follows belongs to it.
  LineSplitter() = default;
  explicit LineSplitter(std::uint64_t offset, bool pending_cr = false)
      : m_offset(offset), m_complete_offset(offset), m_pending_cr(pending_cr) {}

  // The next complete line in [at, end), which it moves past: its bytes,
  // joined to those of earlier calls when it began there, valid until the
  // next call. False when the bytes end inside a line: they are kept, and
  // at is end.
  bool Next(const char*& at, const char* end, std::string_view& line) {
    if (m_taken || m_pending_cr) [[unlikely]] Resume(at, end);
    const char* const stop = FindLineEnd(at, static_cast<std::size_t>(end - at));
    if (stop == end) {
      Keep(at, end);
      at = end;
      return false;
    }
    const auto length = static_cast<std::size_t>(stop - at);
    if (m_partial.empty()) [[likely]] {
      line = std::string_view(at, length);
    } else {
      m_partial.append(at, stop);
      line = m_partial;
      m_taken = true;
    }
    m_offset += length + 1;
    at = stop + 1;
    if (*stop == '\r') {
      // The LF of a CR LF, when it is here already; otherwise the next
      // bytes are looked at for it.
      if (at == end) {
        m_pending_cr = true;
      } else if (*at == '\n') {
        ++at;
        ++m_offset;
      }
    }
    m_complete_offset = m_offset;
    return true;
  }

  // When the bytes so far ended with a CR, takes the LF after it from
  // [at, end) if it is there; nothing when no byte is given.
  void SettleCr(const char*& at, const char* end) {
    if (m_pending_cr && at != end) {
      m_pending_cr = false;
      if (*at == '\n') {
        ++at;
        ++m_offset;
        m_complete_offset = m_offset;
      }
    }
  }

  // The line begun and not ended (the last line of a file without its line
  // end); Forget() lets it go once it was handed on.
  [[nodiscard]] std::string_view Partial() const {
    if (m_taken) return {};
    return m_partial;
  }
  void Forget() {
    m_partial.clear();
    m_taken = false;
    m_complete_offset = m_offset;
  }

  // A line longer than this throws std::bad_alloc; 0 means no limit.
  void SetMaxLineBytes(std::size_t bytes) { m_max_line_bytes = bytes; }
  // One past the last byte taken.
  [[nodiscard]] std::uint64_t Offset() const { return m_offset; }
  // Where the line after the last complete one starts, and whether an LF
  // there still belongs to that line's CR: where to go on.
  [[nodiscard]] std::uint64_t CompleteOffset() const { return m_complete_offset; }
  [[nodiscard]] bool PendingCr() const { return m_pending_cr; }

 private:
  // Lets go of a line handed out, and takes the LF of a CR that ended the
  // bytes before.
  void Resume(const char*& at, const char* end) {
    if (m_taken) {
      m_partial.clear();
      m_taken = false;
    }
    SettleCr(at, end);
  }
  // Keeps the bytes of a line not ended yet.
  void Keep(const char* from, const char* to);

  std::string m_partial;  // a line begun in earlier bytes
  bool m_taken = false;   // m_partial was handed out as a line
  std::uint64_t m_offset = 0;
  std::uint64_t m_complete_offset = 0;
  bool m_pending_cr = false;
  std::size_t m_max_line_bytes = 0;
};

}  // namespace nevo
