// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log that a receiving station is still writing, as `tail -F`
// follows a name: the complete lines added since the last look are decoded
// into the frames already there and handed to the sinks, and their blocks
// appended to the report already in place. No line is lost or read twice:
// a log rewritten in place is loaded anew; when another file takes the
// name, the old one is read to its end first and the new one followed from
// its start, and the old one is still read for kRotationGraceSeconds after
// the last bytes it gave (a writer may not have switched yet); when the
// name is gone, following waits for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "telemetry/frame_sinks.h"
#include "telemetry/line_source.h"
#include "telemetry/load/line_splitter.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/pass.h"
#include "telemetry/problem.h"
#include "telemetry/retry_pause.h"

namespace nevo {

class Ingest;

class LogFollower {
 public:
  // The most bytes one look decodes: a large append is taken in steps, so
  // memory stays that of a one-shot decode.
  static constexpr std::size_t kBytesPerPoll = 8 << 20;
  // How long a file that left the name is still read after it last grew.
  static constexpr int kRotationGraceSeconds = 5;
  // The most report text that waits for a report that cannot be added to.
  static constexpr std::size_t kMaxUnwrittenReport = 32 << 20;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Loads the log at path into state to follow it: complete lines only,
  // and without the sinks, which take its frames as a whole once following
  // begins. Never throws.
  [[nodiscard]] static LoadOutcome LoadFirst(Pass& state, const std::string& path,
                                             const LoadSettings& settings) noexcept;
  // Follows the log at path that LoadFirst has just loaded into state with
  // settings. The sinks of settings are told that the log begins and are
  // handed its frames as a whole, then every new frame; a sink that fails
  // is handed nothing more (its owner says why).
  LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load,
              Clock clock = std::chrono::steady_clock::now);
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
  // complete lines), and follows it from there with them; the sinks take
  // its frames as a whole. The outcome says whether that worked: following
  // goes on only after a complete load that replaced the frames. Never
  // throws.
  LoadOutcome Restart(const LoadSettings& settings) noexcept;

  // A report that cannot be added to (a full disk) keeps its blocks in
  // memory and is tried again with a growing pause, instead of ending
  // following: for a live station, which must lose nothing.
  void KeepUnwrittenBlocks() { m_keep_unwritten = true; }
  // Tries at once to add the blocks that wait, as when following ends;
  // what it could not add is a failure in problems, and the report is then
  // no longer written.
  void WriteWaitingBlocks(Problems& problems);
  [[nodiscard]] bool Reporting() const { return m_reporting; }
  [[nodiscard]] const std::string& ReportPath() const { return m_report_path; }
  [[nodiscard]] const std::string& Path() const { return m_path; }

 private:
  // A file being read: where reading stands in it.
  struct OpenFile {
    int fd = -1;
    FileId id;
    LineSplitter lines;  // where reading stands: Offset() is the byte after the last one read
    std::string tail;    // the bytes just before lines.Offset()
  };

  void Follow(const LoadOutcome& load);
  void Close();
  // Opens the file now at the name to follow it from its start; the file
  // followed until then is still read for a while.
  bool OpenAnew();
  // Keeps reading the file that left the name for a while.
  void LetGo();
  // Reads what the file that left the name gave since; takes its last line
  // as it is and closes it once it gave nothing for the grace period, or
  // at once with finish.
  void ReadLeftFile(Ingest& ingest, Step& step, bool finish = false);
  Step Read();
  // Decodes the complete lines of file from where reading stands, at most
  // budget bytes; false when more is there.
  bool Drain(OpenFile& file, Ingest& ingest, std::size_t budget, Step& step);
  // Hands a last line without its line end on as it is.
  void TakePartial(OpenFile& file, Ingest& ingest, Step& step);
  // Whether the bytes just before where reading stands are still those read.
  [[nodiscard]] static bool TailUnchanged(const OpenFile& file);
  static void RememberTail(OpenFile& file);
  // Adds blocks to the report, with those that waited; what became of
  // them (a refusal said in problems; blocks that wait are done for now).
  Appended AppendToReport(const std::string& blocks, Problems& problems);
  // Says why the report is no longer added to, and stops adding to it.
  void ReportRefused(const Appended& appended, Problems& problems);

  Pass& m_state;
  std::string m_path;
  LoadSettings m_settings;
  Clock m_clock;
  OpenFile m_file;  // the file followed, kept open so that it can be read to its end after a rotation
  OpenFile m_left;  // the file that left the name, read for a while
  std::chrono::steady_clock::time_point m_left_until;
  bool m_waiting = false;       // the name is gone, and that was said
  bool m_reporting = false;
  std::string m_report_path;
  FileId m_report_id;
  bool m_keep_unwritten = false;
  std::string m_unwritten;  // report blocks that wait for the disk
  std::string m_unwritten_error;  // why they wait
  RetryPause m_retry;
  std::chrono::steady_clock::time_point m_next_retry;
  FrameSinks m_sinks;  // the run's, registered once in the settings given first
};

}  // namespace nevo
