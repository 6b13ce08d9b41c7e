// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log that a receiving station is still writing, as `tail -F`
// follows a name: the complete lines added since the last look are decoded
// into the frames already there and handed to the sinks, and their blocks
// appended to the report already in place. No line is lost or read twice:
// a log rewritten in place is loaded anew; when another file takes the
// name, the old one is read to its end first and the new one followed from
// its start; when the name is gone, following waits for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/frame_sink.h"
#include "telemetry/line_source.h"
#include "telemetry/log_decoder.h"
#include "telemetry/pass.h"
#include "telemetry/problem.h"

namespace nevo {

class Ingest;

class LogFollower {
 public:
  // The most bytes one look decodes: a large append is taken in steps, so
  // memory stays that of a one-shot decode.
  static constexpr std::size_t kBytesPerPoll = 8 << 20;

  // Follows the log at path that load (with complete_lines_only) has just
  // loaded into state with settings.
  LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load);
  ~LogFollower();
  LogFollower(const LogFollower&) = delete;
  LogFollower& operator=(const LogFollower&) = delete;

  enum class Change {
    kNone,     // nothing new
    kGrew,     // new frames were added
    kRestart,  // the log shrank or was rewritten in place: Restart()
    kStopped,  // following cannot go on (problems say why); the log is closed
  };
  struct Step {
    Change change = Change::kNone;
    std::uint64_t new_frames = 0;
    // More is waiting: look again at once.
    bool more = false;
    // What went wrong, why the log must be loaded anew (kLogChanged), or
    // what the user should know (another file at the name, the name gone).
    Problems problems;
  };

  // Looks at the log once and decodes the complete lines added to it; a
  // last line without its line end waits for it. Never throws.
  Step Poll() noexcept;

  // Loads the log anew from its start into the pass with settings (only
  // complete lines), and follows it from there with them. The outcome says
  // whether that worked: following goes on only after a complete load that
  // replaced the frames. Never throws.
  LoadOutcome Restart(const LoadSettings& settings) noexcept;

  // New frames go to sink too, after the pass has them. A sink that fails
  // stops following; its owner says why.
  void AddSink(FrameSink* sink) { m_sinks.push_back(sink); }
  void RemoveSink(FrameSink* sink) { std::erase(m_sinks, sink); }
  [[nodiscard]] bool Reporting() const { return m_reporting; }
  [[nodiscard]] const std::string& ReportPath() const { return m_report_path; }
  [[nodiscard]] const std::string& Path() const { return m_path; }

 private:
  void Follow(const LoadOutcome& load);
  void Close();
  // Opens the file now at the name to follow it from its start.
  bool OpenAnew();
  Step Read();
  // Decodes the complete lines of the open file from where reading stands,
  // at most budget bytes; false when more is there.
  bool Drain(Ingest& ingest, std::size_t budget, Step& step);
  // Whether the bytes just before where reading stands are still those read.
  [[nodiscard]] bool TailUnchanged() const;
  void RememberTail();
  // 0, or why the blocks could not be added (said in problems).
  int AppendToReport(const std::string& blocks, Problems& problems);

  Pass& m_state;
  std::string m_path;
  LoadSettings m_settings;
  int m_fd = -1;  // the file followed, kept open so that it can be read to its end after a rotation
  FileId m_log_id;
  ResumePoint m_resume;
  std::string m_partial;        // a last line without its line end, as read so far
  std::uint64_t m_scanned = 0;  // the byte after the last one read: m_resume.offset + m_partial.size()
  std::string m_tail;           // the bytes just before m_scanned
  bool m_waiting = false;       // the name is gone, and that was said
  bool m_reporting = false;
  std::string m_report_path;
  FileId m_report_id;
  std::vector<FrameSink*> m_sinks;
};

}  // namespace nevo
