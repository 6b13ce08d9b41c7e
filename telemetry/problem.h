// SPDX-License-Identifier: GPL-3.0-or-later
// What went wrong, or what the user should know, as a value: callers decide
// by its kind; its text is only ever shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nevo {

enum class ProblemKind : std::uint8_t {
  kCannotOpenLog,     // the log could not be opened, or is a folder or no regular file
  kNotALog,           // a CSV export was offered as a log
  kOutOfMemory,       // the frames no longer fit; none are kept
  kReadError,         // reading stopped at a line; the frames before it stay
  kCancelled,         // the user (or a signal) stopped the load
  kEmptyLog,          // the log holds no line
  kReportNotWritten,  // the report was refused or failed; the frames load all the same
  kReportClaimed,     // another log of the run has the same report name
  kLogChanged,        // a followed log shrank or was rewritten: it is loaded anew
  kFollowFailed,      // following could not read or add to what it writes
  kTooManyLogs,       // more logs than one load of several can hold; none was read
  kLinkFailed,        // a modem or server could not be reached, or the connection failed
  kStationLogNotWritten,  // the station log could not be opened or added to
  kCsvNotWritten,     // the CSV file was refused or failed; what stood at its name stays
  kArchiveRefused,    // a file that is no archive of this version, or that cannot be opened: never written
  kArchiveNotWritten, // a batch could not be added (a full disk, a lock held too long): none of it was
  kArchiveNotRead,    // the archive could not be read (a server gone away)
  kLimitsRefused,     // a limits file that cannot be read or names what is not there: none of it is used
  // Warnings: nothing failed.
  kLinesNotFrames,    // lines without a telemetry frame's shape (line: the first)
  kLogRotated,        // another file took a followed log's name: it is followed from its start
  kLogGone,           // a followed log's name is gone: following waits for it
  kWritesWait,        // an output cannot be added to (a full disk): what it lacks waits in memory
  kWritesResumed,     // an output takes what waited again
};

struct Problem {
  ProblemKind kind;
  std::string text;        // one sentence for the user, speaking of "the log"
  std::uint64_t line = 0;  // the line it concerns, 0 for none
  std::string file;        // the file it concerns besides the log, such as a report
  int error = 0;           // the system's error number, 0 when there is none

  [[nodiscard]] bool IsWarning() const { return kind >= ProblemKind::kLinesNotFrames; }
};

// The problems of one piece of work, in the order they arose.
class Problems {
 public:
  void Add(ProblemKind kind, std::string text, std::uint64_t line = 0, std::string file = {});
  void Add(Problem problem) { m_list.push_back(std::move(problem)); }
  [[nodiscard]] bool Has(ProblemKind kind) const;
  // Whether anything failed (warnings aside).
  [[nodiscard]] bool AnyFailure() const;
  // Whether there is a problem of another kind than the ones given.
  [[nodiscard]] bool AnyBut(std::initializer_list<ProblemKind> kinds) const;
  // The texts of the failures, or of the warnings, a line each.
  [[nodiscard]] std::string FailureText() const;
  [[nodiscard]] std::string WarningText() const;
  [[nodiscard]] const std::vector<Problem>& All() const { return m_list; }
  [[nodiscard]] bool empty() const { return m_list.empty(); }
  void clear() { m_list.clear(); }

 private:
  std::vector<Problem> m_list;
};

}  // namespace nevo
