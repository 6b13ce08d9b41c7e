// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "telemetry/ingest.h"
#include "telemetry/telemetry_report.h"

namespace nevo {

namespace {

// TailUnchanged compares only this many bytes before m_scanned, so a rewrite in place is seen
// there or through the size checks in Read.
constexpr std::size_t kTailBytes = 64;
// Drain reads into one buffer of this size, taking at most this or what is left of the budget per
// pread: an 8 MiB budget takes eight reads.
constexpr std::size_t kReadBytes = 1 << 20;

// The report blocks of one look at the log, appended to the report in one
// write afterwards.
class ReportBlocks final : public FrameSink {
 public:
  // Copies frame n of the pass and appends its analog or sensor block; it returns true in every
  // case, so this sink never stops an ingest.
  bool Add(const Pass& pass, std::size_t n, bool analog) override {
    const FrameRecord frame = pass.Frames[n];
    m_blocks += analog ? AnalogBlock(pass.Channels, frame) : SensorBlock(pass.Channels, frame);
    return true;
  }
  [[nodiscard]] const std::string& Blocks() const { return m_blocks; }

 private:
  // Grows for the whole look; Read appends it to the report in one write once the lines are
  // decoded.
  std::string m_blocks;
};

// The identity of the regular file at path, or none.
bool RegularFileAt(const std::string& path, FileId& id) {
  struct stat info {};
  // stat follows a symbolic link, so a link at the name counts as the file it points to.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  id = {info.st_dev, info.st_ino};
  return true;
}

}  // namespace

LogFollower::LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load)
    : m_state(state), m_path(std::move(path)), m_settings(settings) {
  // Polls never call the progress callback; Follow then takes the resume point and the report's
  // identity from load.
  m_settings.progress = nullptr;
  Follow(load);
}

LogFollower::~LogFollower() { Close(); }

void LogFollower::Close() {
  // Setting m_fd to -1 makes a second call and the destructor do nothing.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void LogFollower::Follow(const LoadOutcome& load) {
  Close();
  m_log_id = load.log_id;
  m_resume = load.resume;
  m_partial.clear();
  // Reading resumes at a line start with no partial line, which keeps m_scanned equal to
  // m_resume.offset plus m_partial.size().
  m_scanned = m_resume.offset;
  m_waiting = false;
  m_reporting = load.report_written;
  m_report_path = load.report_path;
  m_report_id = load.report_id;
  m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  // The log loaded is no longer at its name: the first look loads it anew.
  if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || FileId{info.st_dev, info.st_ino} != m_log_id)) Close();
  RememberTail();
}

bool LogFollower::OpenAnew() {
  // The new file is opened before the old one is closed, so on failure the old descriptor stays
  // and the next look tries again.
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  Close();
  m_fd = fd;
  m_log_id = {info.st_dev, info.st_ino};
  // Reading starts at offset 0; the report path and m_reporting stay, so the new file's blocks go
  // to the same report.
  m_resume = {};
  m_partial.clear();
  m_scanned = 0;
  m_tail.clear();
  m_waiting = false;
  return true;
}

void LogFollower::RememberTail() {
  m_tail.clear();
  if (m_fd < 0) return;
  // At m_scanned 1000 the tail is bytes 936 to 999; at 40 it is bytes 0 to 39.
  const std::uint64_t start = m_scanned > kTailBytes ? m_scanned - kTailBytes : 0;
  m_tail.resize(static_cast<std::size_t>(m_scanned - start));
  const ssize_t got = ::pread(m_fd, m_tail.data(), m_tail.size(), static_cast<off_t>(start));
  // A failed read leaves the tail empty, which TailUnchanged takes as unchanged.
  m_tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
}

bool LogFollower::TailUnchanged() const {
  if (m_tail.empty()) return true;
  std::string now(m_tail.size(), '\0');
  const ssize_t got = ::pread(m_fd, now.data(), now.size(), static_cast<off_t>(m_scanned - m_tail.size()));
  // A short read counts as a change, as do different bytes.
  return got == static_cast<ssize_t>(now.size()) && now == m_tail;
}

LoadOutcome LogFollower::Restart(const LoadSettings& settings) noexcept {
  LoadSettings complete_lines = settings;
  complete_lines.complete_lines_only = true;
  const LoadOutcome outcome = LoadTelemetryFile(m_state, m_path, complete_lines);
  // On failure the log stays closed and m_waiting stays false, so the next Poll answers kRestart
  // again.
  if (outcome.frames_replaced && outcome.complete) {
    m_settings = complete_lines;
    m_settings.progress = nullptr;
    Follow(outcome);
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
    // A fresh Step: notes gathered before memory ran out are dropped.
    Step step;
    step.change = Change::kStopped;
    return step;
  }
}

LogFollower::Step LogFollower::Read() {
  Step step;
  // Closed without waiting means Follow found another file at the name or Restart failed: only a
  // reload goes on.
  if (m_fd < 0 && !m_waiting) {
    step.change = Change::kRestart;
    step.problems.Add(ProblemKind::kLogChanged, "The log was replaced by another file.");
    return step;
  }
  FileId at_name;
  const bool name_there = RegularFileAt(m_path, at_name);
  if (m_fd < 0) {
    // Waiting for a file at the name.
    if (!name_there || !OpenAnew()) return step;
    // Falls through, so the new file is read from its start in this same look.
    step.problems.Add(ProblemKind::kLogRotated, "The log is there again; it is followed from its start.");
  } else if (name_there && at_name == m_log_id) {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
      step.problems.Add(ProblemKind::kFollowFailed, std::string("Reading the log failed: ") + std::strerror(errno) + ".");
      step.change = Change::kStopped;
      Close();
      return step;
    }
    // Lines already decoded were cut, so the frames no longer match the file.
    if (static_cast<std::uint64_t>(info.st_size) < m_resume.offset) {
      // A log emptied to be written again is loaded anew once it has bytes.
      if (info.st_size == 0) return step;
      step.change = Change::kRestart;
      step.problems.Add(ProblemKind::kLogChanged, "The log shrank.");
      return step;
    }
    // A size below m_scanned cut the partial line; changed tail bytes mean the part already read
    // was rewritten.
    if (static_cast<std::uint64_t>(info.st_size) < m_scanned || !TailUnchanged()) {
      step.change = Change::kRestart;
      step.problems.Add(ProblemKind::kLogChanged, "The log was rewritten.");
      return step;
    }
    // Nothing new: no ingest and no report write.
    if (static_cast<std::uint64_t>(info.st_size) == m_scanned) return step;
  }

  ReportBlocks blocks;
  Ingest ingest(m_state, m_settings.prefix_mode);
  // Report blocks are built only while reporting; the caller's sinks follow in their order.
  if (m_reporting) ingest.AddSink(&blocks);
  for (FrameSink* sink : m_sinks) ingest.AddSink(sink);
  bool out_of_memory = false;
  bool drained = true;
  try {
    drained = Drain(ingest, kBytesPerPoll, step);
  } catch (const std::bad_alloc&) {
    // Blocks decoded before memory ran out are still appended below; the rotation steps are
    // skipped.
    out_of_memory = true;
  }
  const bool rotated = m_fd >= 0 && (!name_there || at_name != m_log_id);
  // Only once the old file is read to its end; otherwise more is set and the next look continues
  // the old file.
  if (drained && rotated && step.change != Change::kStopped && !out_of_memory) {
    // The old file is left for good: its last line is complete as it is,
    // as a load of that file would take it.
    if (!m_partial.empty()) {
      try {
        // Line answers the sink that failed, or null.
        if (FrameSink* failed = ingest.Line(m_partial)) {
          std::erase(m_sinks, failed);
          step.change = Change::kStopped;
        }
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
      m_partial.clear();
    }
  }
  // Checked again because the last line may have stopped following or run out of memory.
  if (drained && rotated && step.change != Change::kStopped && !out_of_memory) {
    // The old file is read to its end: what was written to it after the
    // last look is not lost. Then the file at the name, from its start.
    if (name_there && OpenAnew()) {
      step.problems.Add(ProblemKind::kLogRotated,
                        "Another file took the log's name; it is followed from its start.");
      // The caller looks again at once and reads the new file.
      step.more = true;
    } else if (!name_there) {
      Close();
      // The next Read takes the waiting branch instead of asking for a restart.
      m_waiting = true;
      step.problems.Add(ProblemKind::kLogGone, "The log is gone; following waits for a file at its name.");
    }
  }
  step.more = step.more || !drained;
  // A report that could not be added to ends following (it ends on its
  // last whole block); one that is no longer ours is only left alone.
  if (!blocks.Blocks().empty()) {
    const int error = AppendToReport(blocks.Blocks(), step.problems);
    // An error also turns m_reporting off in AppendToReport, so later looks build no blocks.
    if (error != 0 && error != kNotTheSameFile) step.change = Change::kStopped;
  }
  if (out_of_memory) {
    step.problems.Add(ProblemKind::kOutOfMemory, "Following stopped: the log no longer fits in this computer's memory.");
    step.change = Change::kStopped;
  }
  if (ingest.Lines() != 0) m_state.ShowLastLine();
  step.new_frames = ingest.Lines();
  if (step.change == Change::kStopped) {
    Close();
    // A stopped follower is not polled again at once.
    step.more = false;
  } else if (step.new_frames != 0) {
    // A notice without new lines stays kNone.
    step.change = Change::kGrew;
  }
  return step;
}

bool LogFollower::Drain(Ingest& ingest, std::size_t budget, Step& step) {
  // A failed allocation reaches the catch in Read.
  const auto buffer = std::make_unique<char[]>(kReadBytes);
  std::size_t taken = 0;
  bool at_end = false;
  while (taken < budget && step.change != Change::kStopped) {
    // pread at m_scanned never uses the descriptor's own position.
    const ssize_t got = ::pread(m_fd, buffer.get(), std::min(kReadBytes, budget - taken), static_cast<off_t>(m_scanned));
    if (got < 0) {
      if (errno == EINTR) continue;
      step.problems.Add(ProblemKind::kFollowFailed, std::string("Reading the log failed: ") + std::strerror(errno) + ".");
      step.change = Change::kStopped;
      // Returning true keeps Read from setting more; kStopped keeps the rotation steps from
      // running.
      return true;
    }
    if (got == 0) {
      at_end = true;
      break;
    }
    const char* begin = buffer.get();
    const char* const end = begin + got;
    std::uint64_t offset = m_scanned;  // of begin in the file
    // A CR was the last byte of the previous read: "AB\r" then "\nCD" skips that LF, so the next
    // line starts at C.
    if (m_resume.pending_cr && m_partial.empty()) {
      // An LF right after a CR belongs to the line the CR ended.
      m_resume.pending_cr = false;
      if (*begin == '\n') {
        ++begin;
        ++offset;
        m_resume.offset = offset;
      }
    }
    while (begin != end) {
      // CR or LF ends a line and a CRLF is one end: "A\r\nB\n" gives A and B, "A\r\rB" gives A, an
      // empty line, then B.
      const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
      if (stop == end) {
        // Counted in m_scanned below but not in m_resume.offset until its line end comes.
        m_partial.append(begin, end);
        break;
      }
      std::string_view line(begin, static_cast<std::size_t>(stop - begin));
      if (!m_partial.empty()) {
        m_partial.append(line);
        line = m_partial;
      }
      if (FrameSink* failed = ingest.Line(line)) {
        // The rest of this buffer is still decoded for the other sinks; the outer loop then stops.
        ingest.RemoveSink(failed);
        std::erase(m_sinks, failed);
        step.change = Change::kStopped;
      }
      m_partial.clear();
      // Past the line and its end byte.
      offset += static_cast<std::uint64_t>(stop + 1 - begin);
      m_resume.offset = offset;
      m_resume.pending_cr = *stop == '\r';
      begin = stop + 1;
      // A CR that is the buffer's last byte leaves pending_cr for the next read or look.
      if (m_resume.pending_cr && begin != end) {
        m_resume.pending_cr = false;
        if (*begin == '\n') {
          ++begin;
          ++offset;
          m_resume.offset = offset;
        }
      }
    }
    // Partial bytes count too, so the next pread starts after them.
    m_scanned += static_cast<std::uint64_t>(got);
    taken += static_cast<std::size_t>(got);
  }
  // The tail matches the new m_scanned for the next look's TailUnchanged.
  RememberTail();
  // True only when a read returned 0; a look stopped by the budget or a failed sink answers false.
  return at_end;
}

int LogFollower::AppendToReport(const std::string& blocks, Problems& problems) {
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
  // Every error ends reporting, whichever message was added.
  if (error != 0) m_reporting = false;
  return error;
}

}  // namespace nevo
