// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "csv_export.h"
#include "frame_decoder.h"
#include "line_reader.h"
#include "telemetry_report.h"
#include "value_text.h"

namespace nevo {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

class FileCloser {
 public:
  explicit FileCloser(int fd) : m_fd(fd) {}
  ~FileCloser() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int m_fd;
};

void AddSentence(std::string& message, const std::string& sentence) {
  if (!message.empty()) message += '\n';
  message += sentence;
}

std::string LinesText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

}  // namespace

// Reads MemAvailable from /proc/meminfo, given in kB, and returns it in bytes: 2048 kB gives
// 2097152. Returns 0 when the file cannot be opened or has no such line.
std::size_t AvailableMemoryBytes() {
  std::FILE* info = std::fopen("/proc/meminfo", "r");
  if (info == nullptr) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  while (std::fgets(line, sizeof line, info) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) break;
  }
  std::fclose(info);
  return static_cast<std::size_t>(kilobytes) * 1024;
}

// Cuts the path at the first dot of its last component and appends ".tlm": "dir/a.b/run.x.log"
// gives "dir/a.b/run.tlm". A name with no dot keeps the whole path, so "dir/run" gives
// "dir/run.tlm".
std::string ReportPathFor(const std::string& log_path) {
  const std::size_t slash = log_path.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = log_path.find('.', name_start);
  return log_path.substr(0, dot) + ".tlm";
}

namespace {

// One load of a log into the state, with the report on the way.
class Load {
 public:
  // Opens path, or reads fd when it is not negative.
  Load(Module1& state, const std::string& path, int fd, const LoadSettings& settings)
      : m_state(state), m_path(path), m_fd(fd), m_own_fd(fd < 0), m_settings(settings) {}

  LoadOutcome Run();

 private:
  bool OpenLog();
  void StartReport();
  void ReplaceFrames();
  void DecodeLine(std::string_view line);
  void Finish();
  void OutOfMemory();

  Module1& m_state;
  // A reference: the caller's string must outlive the Load.
  const std::string& m_path;
  int m_fd;
  bool m_own_fd;
  const LoadSettings& m_settings;
  LoadOutcome m_outcome;
  struct stat m_info {};
  std::size_t m_memory_limit = 0;
  TelemetryReport m_report;
  bool m_reporting = false;
  std::string m_report_path;
  std::uint64_t m_lines = 0;
};

// A descriptor from the caller is only checked for being a folder, so pipes and devices pass. A
// path opened here must be a regular file, and the caller closes m_fd on failure.
bool Load::OpenLog() {
  if (!m_own_fd) {
    // A log handed over open was chosen by the caller; only a folder cannot be read.
    if (::fstat(m_fd, &m_info) != 0 || S_ISDIR(m_info.st_mode)) {
      m_outcome.message = "Cannot read the log: it is not a file.";
      return false;
    }
    return true;
  }
  // Non-blocking, so that a named pipe cannot hold the program at the open.
  m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (m_fd < 0) {
    m_outcome.message = std::string("Cannot open the log: ") + std::strerror(errno) + ".";
    return false;
  }
  if (::fstat(m_fd, &m_info) != 0) {
    m_outcome.message = std::string("Cannot read the log: ") + std::strerror(errno) + ".";
    return false;
  }
  if (S_ISDIR(m_info.st_mode)) {
    m_outcome.message = "Cannot open the log: it is a folder, not a file.";
    return false;
  }
  // A device or a pipe may never end; a log is a file.
  if (!S_ISREG(m_info.st_mode)) {
    m_outcome.message = "Cannot open the log: it is not a regular file.";
    return false;
  }
  ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// Clears ReportPath first, so it names a report only after a Commit. The report path is the
// setting, else one derived from the log path, else none: a caller's descriptor without a set path
// writes no report. A report that cannot start only adds a sentence, and the load goes on.
void Load::StartReport() {
  m_state.ReportPath.clear();
  if (!m_settings.write_report) return;
  m_report_path = !m_settings.report_path.empty() ? m_settings.report_path
                  : m_own_fd                      ? ReportPathFor(m_path)
                                                  : std::string();
  if (m_report_path.empty()) return;
  std::vector<ProtectedFile> protect = m_settings.protected_files;
  // The log's device and inode are protected, so the report can never be written over the log it
  // comes from.
  if (S_ISREG(m_info.st_mode)) protect.push_back({{m_info.st_dev, m_info.st_ino}, "the log itself"});
  if (m_report.StartReport(m_report_path, protect)) {
    m_reporting = true;
  } else {
    AddSentence(m_outcome.message, "No report was written to " + Quoted(m_report_path) + ": " + m_report.Error() + ".");
  }
}

// Runs only after the first line was read and found to be no CSV export. A failure before this
// point leaves the old frames and counts as they were.
void Load::ReplaceFrames() {
  m_state.Frames.Clear();
  m_state.Frames.SetMemoryLimit(m_memory_limit);
  // Frames take about twice the bytes of their lines.
  if (S_ISREG(m_info.st_mode)) m_state.Frames.ExpectBytes(2 * static_cast<std::size_t>(m_info.st_size));
  m_state.FrameCount = 0;
  m_state.SensorFrameCount = 0;
  m_state.AnalogFrameCount = 0;
  m_state.Correction = LeadingNumber(m_settings.correction_text);
  m_state.Frames.SetCorrection(m_state.Correction);
  m_state.NoteText =
      "It appears that the upper four bits of the ADC is not working. My correction factor for "
      "analog values is " +
      FormatShortest(m_state.Correction) + ". Sensor 1 can supply wrong data.";
  m_outcome.frames_replaced = true;
}

void Load::DecodeLine(std::string_view line) {
  const DecodedLine decoded = nevo::DecodeLine(line, m_settings.prefix_mode, m_state.Frames);
  // The count after this line is also the new frame's index in the store, which is read back below
  // as m_state.Frames[n].
  const std::uint64_t n = ++*m_state.FrameCount;
  m_lines = n;
  if (!decoded.frame_shaped && m_outcome.non_frame_lines++ == 0) m_outcome.first_non_frame_line = n;
  if (decoded.analog) {
    ++m_state.AnalogFrameCount;
  } else {
    ++*m_state.SensorFrameCount;
  }
  if (m_reporting) {
    const FrameRecord frame = m_state.Frames[n];
    const bool written = decoded.analog ? m_report.AppendAnalogBlock(m_state.Channels, frame)
                                        : m_report.AppendSensorBlock(m_state.Channels, frame);
    // A failed block ends the report for good, but decoding goes on, so the frames are still
    // loaded.
    if (!written) {
      m_reporting = false;
      AddSentence(m_outcome.message, "No report was written to " + Quoted(m_report_path) + ": " + m_report.Error() + ".");
      m_report.Discard();
    }
  }
}

// No partial frames are kept: the store and counts are emptied, while m_lines still says how far
// reading got, for the message.
void Load::OutOfMemory() {
  m_state.Frames.Clear();
  m_state.FrameCount = 0;
  m_state.SensorFrameCount = 0;
  m_state.AnalogFrameCount = 0;
  m_outcome.non_frame_lines = 0;
  m_outcome.first_non_frame_line = 0;
  AddSentence(m_outcome.message, "The log is too large for this computer's memory: " + LinesText(m_lines) +
                                     (m_lines == 1 ? " was" : " were") + " read before memory ran out, and none are kept.");
  if (m_reporting) {
    m_report.Discard();
    m_reporting = false;
    AddSentence(m_outcome.message, "No report was written.");
  }
}

LoadOutcome Load::Run() {
  if (!OpenLog()) {
    if (m_own_fd && m_fd >= 0) ::close(m_fd);
    return m_outcome;
  }
  // Passing -1 for a caller's descriptor leaves it open; one opened here is closed on every return
  // below.
  FileCloser closer(m_own_fd ? m_fd : -1);
  // The old frames' memory is free for the new ones.
  m_memory_limit = m_settings.memory_limit.value_or(AvailableMemoryBytes() + m_state.Frames.ReservedBytes());

  LineReader reader(m_fd);
  // A file without line ends is one line; it may take no more than the frames could.
  reader.SetMaxLineBytes(m_memory_limit / 4);
  LoadProgress progress;
  progress.bytes_total = S_ISREG(m_info.st_mode) ? static_cast<std::uint64_t>(m_info.st_size) : 0;
  if (m_settings.progress) {
    reader.SetBlockHook([&] {
      progress.lines = m_lines;
      progress.bytes_read = reader.BytesRead();
      return m_settings.progress(progress);
    });
  }
  std::string_view line;
  bool have_line = false;
  try {
    // The first line is read before anything in the state changes, so a line too long, a cancel
    // during the first block or a CSV header leaves the old frames as they were.
    have_line = reader.Next(line);
  } catch (const std::bad_alloc&) {
    m_outcome.message = "The log is too large for this computer's memory: its first line does not fit.";
    return m_outcome;
  }
  // The block hook returned false while the first block was read.
  if (reader.Stopped()) {
    m_outcome.cancelled = true;
    m_outcome.message = m_settings.write_report ? "Load cancelled after line 0; no report was written."
                                                : "Load cancelled after line 0.";
    return m_outcome;
  }
  // An exported CSV file may be offered as a log; decoding it would replace
  // the real log's report with nonsense.
  if (have_line && IsCsvExportHeader(line)) {
    m_outcome.message = "This is a CSV export, not a telemetry log.";
    return m_outcome;
  }

  // StartReport comes before ReplaceFrames, so each decoded line can append its block to the
  // report as it goes.
  StartReport();
  ReplaceFrames();
  // A log that fits in the first block was read without a chance to
  // cancel between lines: this is its chance.
  bool go_on = true;
  if (m_settings.progress) {
    progress.bytes_read = reader.BytesRead();
    go_on = m_settings.progress(progress);
  }
  try {
    if (have_line && go_on) {
      DecodeLine(line);
      while (reader.Next(line)) DecodeLine(line);
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
    Finish();
    return m_outcome;
  }

  // A read error is reported before a cancel. In both cases complete stays false, so the report
  // below is never committed.
  if (reader.Error() != 0) {
    AddSentence(m_outcome.message, "Reading the log stopped after line " + std::to_string(m_lines) + ": " +
                                       std::strerror(reader.Error()) + (m_reporting ? "; no report was written." : "."));
  } else if (reader.Stopped() || !go_on) {
    m_outcome.cancelled = true;
    AddSentence(m_outcome.message, "Load cancelled after line " + std::to_string(m_lines) +
                                       (m_reporting ? "; no report was written." : "."));
  } else {
    m_outcome.complete = true;
  }
  // Only a load read to its end with every block written commits the report and sets ReportPath.
  if (m_reporting && m_outcome.complete) {
    if (m_report.Commit()) {
      m_outcome.report_written = true;
      m_state.ReportPath = m_report_path;
    } else {
      AddSentence(m_outcome.message, "No report was written to " + Quoted(m_report_path) + ": " + m_report.Error() + ".");
    }
  }
  // Runs whether or not Commit did, so a report that was not committed is dropped here.
  m_report.Discard();
  if (m_lines == 0 && m_outcome.complete) AddSentence(m_outcome.message, "The log holds no frames.");
  if (m_outcome.non_frame_lines > 0) {
    const std::uint64_t count = m_outcome.non_frame_lines;
    m_outcome.warning = std::to_string(count) + " of " + LinesText(m_lines) +
                        (count == 1 ? " is not a telemetry frame (line " : " are not telemetry frames (the first is line ") +
                        std::to_string(m_outcome.first_non_frame_line) + ")";
  }
  if (m_settings.progress) {
    // The hook is cleared first so the reader cannot call progress again. This last call reports
    // the final counts, and its answer is not used.
    reader.SetBlockHook({});
    progress.lines = m_lines;
    progress.bytes_read = reader.BytesRead();
    m_settings.progress(progress);
  }
  Finish();
  return m_outcome;
}

// Runs after a full load and after running out of memory; in the second case the store is empty,
// so CurrentLine stays empty.
void Load::Finish() {
  m_state.Frames.DoneGrowing();
  // The last line as it was read, after its prefix.
  m_state.CurrentLine.clear();
  const std::size_t n = m_state.Frames.size();
  if (n == 0) return;
  std::string scratch;
  // The text is shown as read, with the store's repair undone through scratch.
  m_state.CurrentLine.assign(UnrepairedText(m_state.Frames.FrameText(n), m_state.Frames.Repair(n), scratch));
}

}  // namespace

namespace {

// Anything thrown in Load becomes an outcome that carries only this fixed message.
LoadOutcome RunLoad(Module1& state, const std::string& path, int fd, const LoadSettings& settings) noexcept {
  try {
    return Load(state, path, fd, settings).Run();
  } catch (...) {
    // Only memory can run out here, and a fixed text needs none.
    LoadOutcome outcome;
    outcome.message = "The log could not be loaded: there is not enough memory.";
    return outcome;
  }
}

}  // namespace

LoadOutcome LoadTelemetryFile(Module1& state, const std::string& path, const LoadSettings& settings) noexcept {
  return RunLoad(state, path, -1, settings);
}

LoadOutcome LoadTelemetryDescriptor(Module1& state, int fd, const LoadSettings& settings) noexcept {
  // The static empty string outlives the Load that holds a reference to it. With fd not negative,
  // the path is never opened and no report path is derived from it.
  static const std::string kNoPath;
  return RunLoad(state, kNoPath, fd, settings);
}

}  // namespace nevo
