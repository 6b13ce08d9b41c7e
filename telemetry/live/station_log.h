// SPDX-License-Identifier: GPL-3.0-or-later
// The log a receiving station writes: every frame it keeps, at once, as
// "yyyymmddhhmmss:" (the reception time, UTC) and the frame's line, CR LF
// ended: exactly the lines every other part of the program reads.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <optional>
#include <string_view>

#include "telemetry/files/safe_file.h"
#include "telemetry/problem.h"

namespace nevo {

class StationLog {
 public:
  // A fixed file, or (with daily) a new "nevo-YYYYMMDD.txt" in folder for
  // each UTC day.
  static StationLog Fixed(std::string path);
  static StationLog Daily(std::string folder);
  StationLog(StationLog&& other) noexcept;
  StationLog& operator=(StationLog&&) = delete;
  StationLog(const StationLog&) = delete;
  ~StationLog();

  // The log's name for a frame received at when.
  [[nodiscard]] std::string PathFor(std::time_t when) const;
  // Whether path names a log this station log writes, on some day: in its
  // folder, "nevo-YYYYMMDD.txt" (or the fixed file). Links in the folders
  // are resolved on both sides.
  [[nodiscard]] bool Writes(const std::string& path) const;
  // The folder the logs go to (empty: the current folder): the one a
  // receiver locks.
  [[nodiscard]] std::string Folder() const;
  // Opens the log of when for appending, creating it when it is not there:
  // it is only ever added to, never truncated or replaced, and a link,
  // pipe, device or folder at its name is refused. The problem
  // (kStationLogNotWritten, its text the reason) when it cannot be.
  [[nodiscard]] std::optional<Problem> Open(std::time_t when);
  // Appends the line received at when with one write and syncs it to disk,
  // opening the day's log first. A log renamed or removed since is left to
  // whoever took it, and a new one begun at the name; a last line left
  // unfinished (a power cut mid-write) gets its line end first, so that
  // the frame is on a line of its own. The problem when it cannot be;
  // nothing half is left.
  [[nodiscard]] std::optional<Problem> Append(std::string_view line, std::time_t when);
  [[nodiscard]] const std::string& Path() const { return m_path; }

 private:
  StationLog(std::string place, bool daily) : m_place(std::move(place)), m_daily(daily) {}
  void Close();
  // Whether the open file is still the one at its name.
  [[nodiscard]] bool StillAtName() const;
  // The line end that the log's last line lacks: "", "\n" after a CR, or CR LF.
  [[nodiscard]] std::string_view MissingLineEnd(std::int64_t size) const;

  std::string m_place;  // the file, or the folder of daily files
  bool m_daily;
  std::string m_path;   // of the open log
  int m_fd = -1;
};

}  // namespace nevo
