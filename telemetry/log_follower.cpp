// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "telemetry/ingest.h"
#include "telemetry/line_reader.h"
#include "telemetry/telemetry_report.h"

namespace nevo {

namespace {

// The report blocks of one look at the log, appended to the report in one
// write afterwards.
class ReportBlocks final : public FrameSink {
 public:
  bool Add(const Pass& pass, std::size_t n, bool analog) override {
    const FrameRecord frame = pass.Frames[n];
    m_blocks += analog ? AnalogBlock(pass.Channels, frame) : SensorBlock(pass.Channels, frame);
    return true;
  }
  [[nodiscard]] const std::string& Blocks() const { return m_blocks; }

 private:
  std::string m_blocks;
};

}  // namespace

LogFollower::LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load)
    : m_state(state), m_path(std::move(path)), m_settings(settings) {
  m_settings.progress = nullptr;
  Follow(load);
}

void LogFollower::Follow(const LoadOutcome& load) {
  m_log_id = load.log_id;
  m_resume = load.resume;
  m_reporting = load.report_written;
  m_report_path = load.report_path;
  m_report_id = load.report_id;
}

LoadOutcome LogFollower::Restart(const LoadSettings& settings) noexcept {
  LoadSettings complete_lines = settings;
  complete_lines.complete_lines_only = true;
  const LoadOutcome outcome = LoadTelemetryFile(m_state, m_path, complete_lines);
  if (outcome.frames_replaced && outcome.complete) {
    m_settings = complete_lines;
    m_settings.progress = nullptr;
    Follow(outcome);
  }
  return outcome;
}

LogFollower::Step LogFollower::Poll() noexcept {
  try {
    return Read();
  } catch (const std::bad_alloc&) {
    Step step;
    step.problems.Add(ProblemKind::kOutOfMemory, "Following stopped: the log no longer fits in this computer's memory.");
    return step;
  }
}

LogFollower::Step LogFollower::Read() {
  Step step;
  struct stat info {};
  if (::stat(m_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      FileId{info.st_dev, info.st_ino} != m_log_id) {
    step.change = Change::kRestart;
    step.problems.Add(ProblemKind::kLogChanged, "The log was replaced by another file.");
    return step;
  }
  if (static_cast<std::uint64_t>(info.st_size) < m_resume.offset) {
    step.change = Change::kRestart;
    step.problems.Add(ProblemKind::kLogChanged, "The log shrank.");
    return step;
  }
  if (static_cast<std::uint64_t>(info.st_size) == m_resume.offset) return step;

  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return step;  // gone for a moment: the next look tells
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || FileId{opened.st_dev, opened.st_ino} != m_log_id ||
      ::lseek(fd, static_cast<off_t>(m_resume.offset), SEEK_SET) < 0) {
    ::close(fd);
    return step;
  }
  LineReader reader(fd, 256 << 10, m_resume.offset, m_resume.pending_cr);
  ReportBlocks blocks;
  Ingest ingest(m_state, m_settings.prefix_mode);
  if (m_reporting) ingest.AddSink(&blocks);
  for (FrameSink* sink : m_sinks) ingest.AddSink(sink);
  std::string_view line;
  while (reader.Next(line)) {
    if (!reader.LastLineEnded()) break;  // still being written
    if (FrameSink* failed = ingest.Line(line)) {
      ingest.RemoveSink(failed);
      std::erase(m_sinks, failed);
    }
  }
  const int read_error = reader.Error();
  m_resume.offset = reader.CompleteOffset();
  m_resume.pending_cr = reader.PendingCr();
  ::close(fd);
  if (read_error != 0) {
    step.problems.Add(ProblemKind::kFollowFailed, std::string("Reading the log failed: ") + std::strerror(read_error) + ".");
  }
  if (!blocks.Blocks().empty() && !AppendToReport(blocks.Blocks(), step.problems)) m_reporting = false;
  if (ingest.Lines() != 0) m_state.ShowLastLine();
  step.new_frames = ingest.Lines();
  step.change = step.new_frames == 0 ? Change::kNone : Change::kGrew;
  return step;
}

bool LogFollower::AppendToReport(const std::string& blocks, Problems& problems) {
  const int error = AppendToSameFile(m_report_path, m_report_id, blocks);
  if (error == kNotTheSameFile) {
    problems.Add(ProblemKind::kFollowFailed,
                 "The report \"" + m_report_path + "\" is no longer the one this program wrote; new frames are not added to it.",
                 0, m_report_path);
  } else if (error == kMadeReadOnly) {
    problems.Add(ProblemKind::kFollowFailed,
                 "The report \"" + m_report_path + "\" was made read-only; new frames are not added to it.", 0,
                 m_report_path);
  } else if (error != 0) {
    problems.Add(ProblemKind::kFollowFailed,
                 "Adding to the report \"" + m_report_path + "\" failed: " + std::strerror(error) +
                     "; new frames are not added to it.",
                 0, m_report_path);
  }
  return error == 0;
}

}  // namespace nevo
