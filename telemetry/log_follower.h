// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log that a receiving station is still writing: the complete
// lines added since the last look are decoded into the frames already
// there, and their blocks appended to the report already in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "telemetry/channel_table.h"
#include "telemetry/log_decoder.h"

namespace nevo {

class LogFollower {
 public:
  // Follows the log at path that load (with complete_lines_only) has just
  // loaded into state with settings.
  LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load);

  enum class Change {
    kNone,     // nothing new
    kGrew,     // new frames were added
    kRestart,  // the log shrank or another file took its name: load it anew
  };
  struct Step {
    Change change = Change::kNone;
    std::uint64_t new_frames = 0;
    std::string message;  // what went wrong (the report could not be appended to, ...)
  };

  // Looks at the log once and decodes the complete lines added to it; a
  // last line without its line end waits for it. Never throws.
  Step Poll() noexcept;

  // Called with the number of each new frame, after its report block.
  void SetFrameHook(std::function<void(std::size_t frame)> hook) { m_frame_hook = std::move(hook); }
  [[nodiscard]] bool Reporting() const { return m_reporting; }
  [[nodiscard]] const std::string& Path() const { return m_path; }

 private:
  Step Read();
  bool AppendToReport(const std::string& blocks, std::string& message);

  Pass& m_state;
  std::string m_path;
  LoadSettings m_settings;
  FileId m_log_id;
  std::uint64_t m_offset;  // the byte after the last line end decoded
  bool m_pending_cr;       // an LF at m_offset belongs to the CR before it
  bool m_reporting;
  std::string m_report_path;
  FileId m_report_id;
  std::function<void(std::size_t)> m_frame_hook;
};

}  // namespace nevo
