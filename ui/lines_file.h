// SPDX-License-Identifier: GPL-3.0-or-later
// A file without a name that the window writes lines to and loads back as
// a log: in memory where the system makes such files, otherwise a file
// without a name in the temporary folder. Nothing of it is ever seen in a
// folder, and it is gone when closed. It is read back at its
// /proc/self/fd path, which names it while it is open.
#pragma once

#include <QString>
#include <cstdint>

namespace nevo {

class LinesFile {
 public:
  LinesFile() = default;
  ~LinesFile() { Close(); }
  LinesFile(LinesFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  LinesFile& operator=(LinesFile&& other) noexcept;
  LinesFile(const LinesFile&) = delete;
  LinesFile& operator=(const LinesFile&) = delete;

  // Makes the file, empty; false with why when the system cannot.
  bool Open(QString& why);
  void Close();
  [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
  // Where lines are written: at the end of those written before.
  [[nodiscard]] int Fd() const { return m_fd; }
  // Where a load reads the lines; empty while closed.
  [[nodiscard]] QString Path() const;
  [[nodiscard]] std::uint64_t Size() const;
  // Takes back what a write that failed on the way left after size, so
  // that no half line stays for the next lines to be joined to.
  void CutTo(std::uint64_t size);

 private:
  int m_fd = -1;
};

}  // namespace nevo
