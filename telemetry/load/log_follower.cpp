// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/log_follower.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "telemetry/ingest.h"
#include "telemetry/outputs/telemetry_report.h"
#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"

namespace nevo {

namespace {

constexpr std::size_t kTailBytes = 64;
constexpr std::size_t kReadBytes = 1 << 20;

// The report blocks of one look at the log, appended to the report in one
// write afterwards.
class ReportBlocks final : public FrameSink {
 public:
  bool Add(const Pass& pass, std::size_t n, bool analog) override {
    const FrameRecord frame = pass.Frames[n];
    const std::size_t before = m_blocks.size();
    m_blocks += analog ? AnalogBlock(pass.Channels, frame) : SensorBlock(pass.Channels, frame);
    m_last = {n, before};
    return true;
  }
  // Takes back the block of a frame that the store no longer has (a later
  // sink ran out of memory on it).
  void KeepFrames(std::size_t frames) {
    if (m_last.first > frames) m_blocks.resize(m_last.second);
  }
  [[nodiscard]] const std::string& Blocks() const { return m_blocks; }

 private:
  std::string m_blocks;
  std::pair<std::size_t, std::size_t> m_last{0, 0};  // the last frame added, and where its block begins
};

// The identity of the regular file at path, or none.
bool RegularFileAt(const std::string& path, FileId& id) {
  FileStatus info;
  if (platform::StatusOfPath(path, true, info) != 0 || info.kind != PathKind::kRegular) return false;
  id = info.id;
  return true;
}

}  // namespace

LogFollower::LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load,
                         Clock clock)
    : m_state(state), m_path(std::move(path)), m_settings(settings), m_clock(std::move(clock)) {
  m_settings.progress = nullptr;
  m_sinks = std::exchange(m_settings.sinks, {});
  Follow(load);
  m_sinks.Begin(m_state, LogStart{m_path, m_settings.station_day});
  m_sinks.Loaded(m_state, WholeLoad::kFollowing);
}

LoadOutcome LogFollower::LoadFirst(Pass& state, const std::string& path, const LoadSettings& settings) noexcept {
  LoadSettings first = settings;
  first.complete_lines_only = true;
  first.sinks = {};
  return LoadTelemetryFile(state, path, first);
}

LogFollower::~LogFollower() {
  Close();
  if (m_left.fd >= 0) platform::CloseFile(m_left.fd);
}

void LogFollower::Close() {
  if (m_file.fd >= 0) platform::CloseFile(m_file.fd);
  m_file.fd = -1;
}

void LogFollower::Follow(const LoadOutcome& load) {
  Close();
  if (m_left.fd >= 0) platform::CloseFile(m_left.fd);
  m_left = {};
  m_file = {};
  m_file.id = load.log_id;
  m_file.lines = LineSplitter(load.resume.offset, load.resume.pending_cr);
  m_waiting = false;
  m_reporting = load.report_written;
  m_report_path = load.report_path;
  m_report_id = load.report_id;
  m_unwritten.clear();
  m_file.fd = platform::OpenFile(m_path, platform::kOpenRead | platform::kOpenNoBlock);
  FileStatus info;
  // The log loaded is no longer at its name: the first look loads it anew.
  if (m_file.fd >= 0 && (platform::StatusOfOpenFile(m_file.fd, info) != 0 || info.id != m_file.id)) Close();
  RememberTail(m_file);
}

void LogFollower::LetGo() {
  if (m_file.fd >= 0) {
    m_left = std::move(m_file);
    m_left_until = m_clock() + std::chrono::seconds(kRotationGraceSeconds);
  }
  m_file = {};
}

bool LogFollower::OpenAnew() {
  const int fd = platform::OpenFile(m_path, platform::kOpenRead | platform::kOpenNoBlock);
  FileStatus info;
  if (fd < 0 || platform::StatusOfOpenFile(fd, info) != 0 || info.kind != PathKind::kRegular) {
    if (fd >= 0) platform::CloseFile(fd);
    return false;
  }
  LetGo();
  m_file.fd = fd;
  m_file.id = info.id;
  m_waiting = false;
  return true;
}

void LogFollower::RememberTail(OpenFile& file) {
  file.tail.clear();
  if (file.fd < 0) return;
  const std::uint64_t scanned = file.lines.Offset();
  const std::uint64_t start = scanned > kTailBytes ? scanned - kTailBytes : 0;
  file.tail.resize(static_cast<std::size_t>(scanned - start));
  const std::int64_t got = platform::ReadAt(file.fd, file.tail.data(), file.tail.size(), static_cast<std::int64_t>(start));
  file.tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
}

bool LogFollower::TailUnchanged(const OpenFile& file) {
  if (file.tail.empty()) return true;
  std::string now(file.tail.size(), '\0');
  const std::int64_t got = platform::ReadAt(file.fd, now.data(), now.size(),
                                           static_cast<std::int64_t>(file.lines.Offset() - file.tail.size()));
  return got == static_cast<std::int64_t>(now.size()) && now == file.tail;
}

LoadOutcome LogFollower::Restart(const LoadSettings& settings) noexcept {
  const LoadOutcome outcome = LoadFirst(m_state, m_path, settings);
  if (outcome.frames_replaced && outcome.complete) {
    m_settings = settings;
    m_settings.complete_lines_only = true;
    m_settings.progress = nullptr;
    m_settings.sinks = {};
    Follow(outcome);
    m_sinks.Loaded(m_state, WholeLoad::kRewritten);
  } else {
    Close();
  }
  return outcome;
}

LogFollower::Step LogFollower::Poll() noexcept {
  try {
    return Read();
  } catch (const std::bad_alloc&) {
    // Only the notes of a step can fail here; the frames and the report
    // were handled where memory ran out.
    Close();
    Step step;
    step.change = Change::kStopped;
    return step;
  }
}

void LogFollower::TakePartial(OpenFile& file, Ingest& ingest, Step& step) {
  if (file.lines.Partial().empty()) return;
  if (FrameSink* failed = ingest.Line(file.lines.Partial())) {
    ingest.RemoveSink(failed);
    m_sinks.Remove(failed);
    step.change = Change::kStopped;
  }
  file.lines.Forget();
}

void LogFollower::ReadLeftFile(Ingest& ingest, Step& step, bool finish) {
  if (m_left.fd < 0) return;
  const std::uint64_t before = m_left.lines.Offset();
  while (!Drain(m_left, ingest, kBytesPerPoll, step) && step.change != Change::kStopped) {
  }
  if (m_left.lines.Offset() != before) m_left_until = m_clock() + std::chrono::seconds(kRotationGraceSeconds);
  if (!finish && m_clock() < m_left_until && step.change != Change::kStopped) return;
  // Let go for good: its last line is complete as it is, as a load of that
  // file would take it.
  if (step.change != Change::kStopped) TakePartial(m_left, ingest, step);
  platform::CloseFile(m_left.fd);
  m_left = {};
}

LogFollower::Step LogFollower::Read() {
  Step step;
  if (m_file.fd < 0 && !m_waiting) {
    step.change = Change::kRestart;
    step.problems.Add(ProblemKind::kLogChanged, "The log was replaced by another file.");
    return step;
  }
  FileId at_name;
  const bool name_there = RegularFileAt(m_path, at_name);
  bool look = true;  // whether the file at the name may have something new
  if (m_file.fd < 0) {
    // Waiting for a file at the name.
    if (!name_there || !OpenAnew()) {
      look = false;
    } else {
      step.problems.Add(ProblemKind::kLogRotated, "The log is there again; it is followed from its start.");
    }
  } else if (name_there && at_name == m_file.id) {
    FileStatus info;
    if (const int error = platform::StatusOfOpenFile(m_file.fd, info); error != 0) {
      step.problems.Add(ProblemKind::kFollowFailed, std::string("Reading the log failed: ") + std::strerror(error) + ".");
      step.change = Change::kStopped;
      Close();
      return step;
    }
    if (static_cast<std::uint64_t>(info.size) < m_file.lines.CompleteOffset()) {
      // A log emptied to be written again is loaded anew once it has bytes.
      if (info.size == 0) {
        look = false;
      } else {
        step.change = Change::kRestart;
        step.problems.Add(ProblemKind::kLogChanged, "The log shrank.");
        return step;
      }
    } else if (static_cast<std::uint64_t>(info.size) < m_file.lines.Offset() || !TailUnchanged(m_file)) {
      step.change = Change::kRestart;
      step.problems.Add(ProblemKind::kLogChanged, "The log was rewritten.");
      return step;
    } else if (static_cast<std::uint64_t>(info.size) == m_file.lines.Offset()) {
      look = false;
    }
  }
  if (!look && m_left.fd < 0 && m_unwritten.empty()) return step;

  ReportBlocks blocks;
  Ingest ingest(m_state, m_settings.prefix_mode);
  if (m_reporting) ingest.AddSink(&blocks);
  for (FrameSink* sink : m_sinks) ingest.AddSink(sink);
  bool out_of_memory = false;
  bool drained = true;
  try {
    // What was written to a file that left the name, after it left, comes first.
    ReadLeftFile(ingest, step);
    if (look && step.change != Change::kStopped) drained = Drain(m_file, ingest, kBytesPerPoll, step);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
    blocks.KeepFrames(m_state.Frames.size());
  }
  const bool rotated = look && m_file.fd >= 0 && (!name_there || at_name != m_file.id);
  if (drained && rotated && step.change != Change::kStopped && !out_of_memory) {
    // The old file is read to its end: what was written to it after the
    // last look is not lost, nor what is written to it for a while yet.
    // Then the file at the name, from its start.
    // A file that left the name before is let go first.
    ReadLeftFile(ingest, step, true);
    if (name_there && OpenAnew()) {
      step.problems.Add(ProblemKind::kLogRotated,
                        "Another file took the log's name; it is followed from its start.");
      step.more = true;
    } else if (!name_there) {
      LetGo();
      m_waiting = true;
      step.problems.Add(ProblemKind::kLogGone, "The log is gone; following waits for a file at its name.");
    }
  }
  step.more = step.more || !drained;
  // A report that could not be added to ends following (it ends on its
  // last whole block), unless its blocks may wait; one that is no longer
  // ours is only left alone.
  if (!blocks.Blocks().empty() || !m_unwritten.empty()) {
    const Appended appended = AppendToReport(blocks.Blocks(), step.problems);
    if (!appended.Done() && appended.outcome != Appended::Outcome::kNotTheSameFile) step.change = Change::kStopped;
  }
  if (out_of_memory) {
    step.problems.Add(ProblemKind::kOutOfMemory, "Following stopped: the log no longer fits in this computer's memory.");
    step.change = Change::kStopped;
  }
  if (ingest.Lines() != 0) m_state.ShowLastLine();
  step.new_frames = ingest.Lines();
  if (step.change == Change::kStopped) {
    Close();
    step.more = false;
  } else if (step.new_frames != 0) {
    step.change = Change::kGrew;
  }
  return step;
}

bool LogFollower::Drain(OpenFile& file, Ingest& ingest, std::size_t budget, Step& step) {
  const auto buffer = std::make_unique<char[]>(kReadBytes);
  std::size_t taken = 0;
  bool at_end = false;
  while (taken < budget && step.change != Change::kStopped) {
    const std::int64_t got = platform::ReadAt(file.fd, buffer.get(), std::min(kReadBytes, budget - taken),
                                              static_cast<std::int64_t>(file.lines.Offset()));
    if (got < 0) {
      if (errno == EINTR) continue;
      step.problems.Add(ProblemKind::kFollowFailed, std::string("Reading the log failed: ") + std::strerror(errno) + ".");
      step.change = Change::kStopped;
      return true;
    }
    if (got == 0) {
      at_end = true;
      break;
    }
    const char* at = buffer.get();
    const char* const end = at + got;
    for (std::string_view line; file.lines.Next(at, end, line);) {
      if (FrameSink* failed = ingest.Line(line)) {
        ingest.RemoveSink(failed);
        m_sinks.Remove(failed);
        step.change = Change::kStopped;
      }
    }
    taken += static_cast<std::size_t>(got);
  }
  RememberTail(file);
  return at_end;
}

void LogFollower::WriteWaitingBlocks(Problems& problems) {
  if (m_unwritten.empty()) return;
  m_next_retry = {};
  Problems said;
  if (AppendToReport({}, said).Done() && m_unwritten.empty()) {
    for (const Problem& problem : said.All()) problems.Add(problem.kind, problem.text, problem.line, problem.file);
    return;
  }
  problems.Add(ProblemKind::kFollowFailed,
               "The report \"" + m_report_path + "\" lacks the blocks of the last frames: " + m_unwritten_error + ".", 0,
               m_report_path);
  m_unwritten.clear();
  m_reporting = false;
}

Appended LogFollower::AppendToReport(const std::string& blocks, Problems& problems) {
  using Outcome = Appended::Outcome;
  if (!m_keep_unwritten) {
    const Appended appended = AppendToSameFile(m_report_path, m_report_id, blocks);
    if (!appended.Done()) ReportRefused(appended, problems);
    return appended;
  }
  const bool waited = !m_unwritten.empty();
  if (m_unwritten.size() + blocks.size() > kMaxUnwrittenReport) {
    // Too much waited: the report can no longer be whole.
    problems.Add(ProblemKind::kFollowFailed,
                 "The report \"" + m_report_path + "\" lacks the blocks of frames that waited too long: " +
                     m_unwritten_error + "; new frames are not added to it.",
                 0, m_report_path);
    m_unwritten.clear();
    m_reporting = false;
    return {Outcome::kNotTheSameFile, 0};
  }
  m_unwritten += blocks;
  // Blocks that wait are tried again when the pause is over.
  if (waited && m_clock() < m_next_retry) return {};
  const Appended appended = AppendToSameFile(m_report_path, m_report_id, m_unwritten);
  if (appended.Done()) {
    if (waited) {
      problems.Add(ProblemKind::kWritesResumed,
                   "The report \"" + m_report_path + "\" takes blocks again; those that waited are in it.", 0,
                   m_report_path);
    }
    m_unwritten.clear();
    m_retry.Reset();
    return {};
  }
  if (appended.outcome == Outcome::kFailed) {
    if (!waited) {
      problems.Add(ProblemKind::kWritesWait,
                   "Adding to the report \"" + m_report_path + "\" failed: " + std::strerror(appended.error) +
                       "; its blocks wait in memory and are added once it takes them.",
                   0, m_report_path);
    }
    m_unwritten_error = std::strerror(appended.error);
    m_next_retry = m_clock() + std::chrono::seconds(m_retry.Next());
    return {};
  }
  m_unwritten.clear();
  ReportRefused(appended, problems);
  return appended;
}

void LogFollower::ReportRefused(const Appended& appended, Problems& problems) {
  using Outcome = Appended::Outcome;
  const std::string report = "The report \"" + m_report_path + "\" ";
  problems.Add(ProblemKind::kFollowFailed,
               appended.outcome == Outcome::kNotTheSameFile
                   ? report + "is no longer the one this program wrote; new frames are not added to it."
               : appended.outcome == Outcome::kMadeReadOnly
                   ? report + "was made read-only; new frames are not added to it."
                   : "Adding to the report \"" + m_report_path + "\" failed: " + std::strerror(appended.error) +
                         "; new frames are not added to it.",
               0, m_report_path);
  m_reporting = false;
}

}  // namespace nevo
