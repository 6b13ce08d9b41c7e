// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log that a receiving station is still writing: the complete
// lines added since the last look are decoded into the frames already
// there, and their blocks appended to the report already in place.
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

class LogFollower {
 public:
  // Follows the log at path that load (with complete_lines_only) has just
  // loaded into state with settings.
  LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load);

  enum class Change {
    kNone,     // nothing new
    kGrew,     // new frames were added
    kRestart,  // the log shrank or another file took its name: Restart()
  };
  struct Step {
    Change change = Change::kNone;
    std::uint64_t new_frames = 0;
    // What went wrong (the report could not be appended to, ...), or why
    // the log must be loaded anew (kLogChanged).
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
  // gets nothing more.
  void AddSink(FrameSink* sink) { m_sinks.push_back(sink); }
  void RemoveSink(FrameSink* sink) { std::erase(m_sinks, sink); }
  [[nodiscard]] bool Reporting() const { return m_reporting; }
  [[nodiscard]] const std::string& ReportPath() const { return m_report_path; }
  [[nodiscard]] const std::string& Path() const { return m_path; }
  [[nodiscard]] const LoadSettings& Settings() const { return m_settings; }

 private:
  void Follow(const LoadOutcome& load);
  Step Read();
  bool AppendToReport(const std::string& blocks, Problems& problems);

  Pass& m_state;
  std::string m_path;
  LoadSettings m_settings;
  FileId m_log_id;
  ResumePoint m_resume;
  bool m_reporting = false;
  std::string m_report_path;
  FileId m_report_id;
  std::vector<FrameSink*> m_sinks;
};

}  // namespace nevo
