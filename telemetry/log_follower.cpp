// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "telemetry/frame_decoder.h"
#include "telemetry/line_reader.h"
#include "telemetry/telemetry_report.h"

namespace nevo {

LogFollower::LogFollower(Pass& state, std::string path, const LoadSettings& settings, const LoadOutcome& load)
    : m_state(state),
      m_path(std::move(path)),
      m_settings(settings),
      m_log_id(load.log_id),
      m_offset(load.complete_offset),
      m_pending_cr(load.pending_cr),
      m_reporting(load.report_written),
      m_report_path(load.report_path),
      m_report_id(load.report_id) {
  m_settings.progress = nullptr;
}

LogFollower::Step LogFollower::Poll() noexcept {
  try {
    return Read();
  } catch (const std::bad_alloc&) {
    Step step;
    step.message = "Following stopped: the log no longer fits in this computer's memory.";
    return step;
  }
}

LogFollower::Step LogFollower::Read() {
  Step step;
  struct stat info {};
  if (::stat(m_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      FileId{info.st_dev, info.st_ino} != m_log_id) {
    step.change = Change::kRestart;
    step.message = "The log was replaced by another file.";
    return step;
  }
  if (static_cast<std::uint64_t>(info.st_size) < m_offset) {
    step.change = Change::kRestart;
    step.message = "The log shrank.";
    return step;
  }
  if (static_cast<std::uint64_t>(info.st_size) == m_offset) return step;

  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return step;  // gone for a moment: the next look tells
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || FileId{opened.st_dev, opened.st_ino} != m_log_id ||
      ::lseek(fd, static_cast<off_t>(m_offset), SEEK_SET) < 0) {
    ::close(fd);
    return step;
  }
  LineReader reader(fd, 256 << 10, m_offset, m_pending_cr);
  std::string blocks;
  std::string_view line;
  std::vector<std::size_t> new_frames;
  FrameStore& frames = m_state.Frames;
  while (reader.Next(line)) {
    if (!reader.LastLineEnded()) break;  // still being written
    const DecodedLine decoded = DecodeLine(line, m_settings.prefix_mode, frames);
    const std::size_t n = frames.size();
    if (m_reporting) {
      const FrameRecord frame = frames[n];
      blocks += decoded.analog ? AnalogBlock(m_state.Channels, frame) : SensorBlock(m_state.Channels, frame);
    }
    new_frames.push_back(n);
  }
  const int read_error = reader.Error();
  m_offset = reader.CompleteOffset();
  m_pending_cr = reader.PendingCr();
  ::close(fd);
  if (read_error != 0) step.message = std::string("Reading the log failed: ") + std::strerror(read_error) + ".";
  if (!blocks.empty() && !AppendToReport(blocks, step.message)) m_reporting = false;
  if (!new_frames.empty()) m_state.ShowLastLine();
  if (m_frame_hook) {
    for (const std::size_t n : new_frames) m_frame_hook(n);
  }
  step.new_frames = new_frames.size();
  step.change = new_frames.empty() ? Change::kNone : Change::kGrew;
  return step;
}

bool LogFollower::AppendToReport(const std::string& blocks, std::string& message) {
  const int error = AppendToSameFile(m_report_path, m_report_id, blocks);
  if (error == kNotTheSameFile) {
    message = "The report \"" + m_report_path + "\" is no longer the one this program wrote; new frames are not added to it.";
  } else if (error != 0) {
    message = "Adding to the report \"" + m_report_path + "\" failed: " + std::strerror(error) +
              "; new frames are not added to it.";
  }
  return error == 0;
}

}  // namespace nevo
