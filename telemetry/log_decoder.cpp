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
#include "line_reader.h"
#include "telemetry_report.h"
#include "value_text.h"

namespace nevo {

namespace {

constexpr std::uint64_t kProgressEveryLines = 1 << 14;

// Characters pos to pos + count - 1 (counted from 1), shorter or empty where
// the line ends early.
std::string_view Field(std::string_view line, std::size_t pos, std::size_t count) {
  if (pos > line.size()) return {};
  return line.substr(pos - 1, count);
}

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void DecodeSensorFrame(std::string_view line, FrameStore& store, FrameRecord& frame) {
  frame.TimeStamp = HexValue(Field(line, 1, 8));

  // Lines of 55 and 54 characters lost digits of sun sensor 1: they are made
  // up after the 12th character so that the fields behind it line up again.
  switch (line.size()) {
    case 56:
      frame.FrameText = store.StoreText({line, " [Sensor 1 ok = 56 byte]"});
      break;
    case 55:
      frame.FrameText = store.StoreText({line.substr(0, 12), "0", line.substr(12), " [Sensor 1 failed = 55 byte]"});
      break;
    case 54:
      frame.FrameText = store.StoreText({line.substr(0, 12), "00", line.substr(12), " [Sensor 1 failed = 54 byte]"});
      break;
    default:
      frame.FrameText = store.StoreText({line});
  }

  // Sun sensor and temperature fields alternate from character 9 on.
  const std::string_view repaired = frame.FrameText;
  for (int i = 0; i < kSunSensorCount; ++i) {
    const std::size_t pos = 9 + 8 * static_cast<std::size_t>(i);
    frame.Values[i] = HexValue(Field(repaired, pos, 4));
    // Temperatures are signed 8.8 fixed-point degrees.
    frame.Values[kSunSensorCount + i] = HexValue(Field(repaired, pos + 4, 4)) / 256;
  }
}

void DecodeAnalogFrame(std::string_view line, double correction, FrameStore& store, FrameRecord& frame) {
  frame.FrameText = store.StoreText({line});
  for (int i = 0; i < 8; ++i) {
    const double raw = HexValue(Field(line, 8 + 4 * static_cast<std::size_t>(i), 4));
    frame.Values[kFirstAnalogChannel + i] = (correction + raw) / 4095 * 50;
  }
  frame.Values[kChannelCount - 1] = HexValue(Field(line, 43, 8));
}

// Decodes one trimmed line, prefix already removed. Returns true for an analog frame.
bool DecodeFrame(std::string_view line, double correction, FrameStore& store, FrameRecord& frame) {
  if (line.find("Analog") != std::string_view::npos) {
    DecodeAnalogFrame(line, correction, store, frame);
    return true;
  }
  DecodeSensorFrame(line, store, frame);
  return false;
}

// What each byte means to HexValue: a digit's value, a byte to skip, or the end.
constexpr signed char kSkip = -1;
constexpr signed char kStop = -2;
constexpr std::array<signed char, 256> MakeHexTable() {
  std::array<signed char, 256> table{};
  for (auto& entry : table) entry = kStop;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
  table[' '] = table['\t'] = table['\n'] = kSkip;
  return table;
}
constexpr std::array<signed char, 256> kHexTable = MakeHexTable();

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

bool IsHexDigit(char c) { return kHexTable[static_cast<unsigned char>(c)] >= 0; }

bool AllHex(std::string_view text) {
  for (const char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

std::string LinesText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

}  // namespace

double HexValue(std::string_view text) {
  // Most fields are four plain digits.
  if (text.size() == 4) {
    const auto digit = [&](std::size_t i) { return kHexTable[static_cast<unsigned char>(text[i])]; };
    const signed char a = digit(0), b = digit(1), c = digit(2), d = digit(3);
    if ((a | b | c | d) >= 0) {
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(a << 12 | b << 8 | c << 4 | d));
    }
  }
  std::uint32_t value = 0;
  int digits = 0;
  for (const char c : text) {
    const signed char digit = kHexTable[static_cast<unsigned char>(c)];
    if (digit == kSkip) continue;
    if (digit == kStop) break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
    ++digits;
  }
  if (digits <= 4) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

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

std::string ReportPathFor(const std::string& log_path) {
  const std::size_t slash = log_path.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = log_path.find('.', name_start);
  return log_path.substr(0, dot) + ".tlm";
}

bool IsFrameShaped(std::string_view line) {
  if (line.find("Analog") != std::string_view::npos) {
    // Readings at 8-39 and the interval at 43-50, counted from 1.
    return line.size() >= 50 && AllHex(line.substr(7, 32)) && AllHex(line.substr(42, 8));
  }
  return line.size() >= 54 && line.size() <= 56 && AllHex(line);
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
  std::string m_current_line;
  std::uint64_t m_lines = 0;
};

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

void Load::StartReport() {
  m_state.ReportPath.clear();
  if (!m_settings.write_report) return;
  m_report_path = !m_settings.report_path.empty() ? m_settings.report_path
                  : m_own_fd                      ? ReportPathFor(m_path)
                                                  : std::string();
  if (m_report_path.empty()) return;
  std::vector<ProtectedFile> protect = m_settings.protected_files;
  if (S_ISREG(m_info.st_mode)) protect.push_back({{m_info.st_dev, m_info.st_ino}, "the log itself"});
  if (m_report.StartReport(m_report_path, protect)) {
    m_reporting = true;
  } else {
    AddSentence(m_outcome.message, "No report was written to " + Quoted(m_report_path) + ": " + m_report.Error() + ".");
  }
}

void Load::ReplaceFrames() {
  m_state.Frames.Clear();
  m_state.Frames.SetMemoryLimit(m_memory_limit);
  m_state.FrameCount = 0;
  m_state.SensorFrameCount = 0;
  m_state.AnalogFrameCount = 0;
  m_state.Correction = LeadingNumber(m_settings.correction_text);
  m_state.NoteText =
      "It appears that the upper four bits of the ADC is not working. My correction factor for "
      "analog values is " +
      FormatShortest(m_state.Correction) + ". Sensor 1 can supply wrong data.";
  m_outcome.frames_replaced = true;
}

void Load::DecodeLine(std::string_view line) {
  std::string_view rest = TrimSpaces(line);
  FrameRecord& frame = m_state.Frames.Append();
  const std::uint64_t n = ++*m_state.FrameCount;
  m_lines = n;
  if (m_settings.prefix_mode) {
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      frame.Prefix = m_state.Frames.StoreText({rest.substr(0, colon + 1)});
      rest.remove_prefix(colon + 1);
    }
  }
  m_current_line.assign(rest);
  if (!IsFrameShaped(rest) && m_outcome.non_frame_lines++ == 0) m_outcome.first_non_frame_line = n;
  const bool analog = DecodeFrame(rest, m_state.Correction, m_state.Frames, frame);
  if (analog) {
    ++m_state.AnalogFrameCount;
  } else {
    ++*m_state.SensorFrameCount;
  }
  if (m_reporting) {
    const bool written = analog ? m_report.AppendAnalogBlock(m_state.Channels, frame)
                                : m_report.AppendSensorBlock(m_state.Channels, frame);
    if (!written) {
      m_reporting = false;
      AddSentence(m_outcome.message, "No report was written to " + Quoted(m_report_path) +
                                         ": writing failed at frame " + std::to_string(n) + ": " + m_report.Error() +
                                         ".");
      m_report.Discard();
    }
  }
}

void Load::OutOfMemory() {
  m_state.Frames.Clear();
  m_state.FrameCount = 0;
  m_state.SensorFrameCount = 0;
  m_state.AnalogFrameCount = 0;
  m_current_line.clear();
  m_current_line.shrink_to_fit();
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
    have_line = reader.Next(line);
  } catch (const std::bad_alloc&) {
    m_outcome.message = "The log is too large for this computer's memory: its first line does not fit.";
    return m_outcome;
  }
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
  if (m_reporting && m_outcome.complete) {
    if (m_report.Commit()) {
      m_outcome.report_written = true;
      m_state.ReportPath = m_report_path;
    } else {
      AddSentence(m_outcome.message, "No report was written to " + Quoted(m_report_path) + ": " + m_report.Error() + ".");
    }
  }
  m_report.Discard();
  if (m_lines == 0 && m_outcome.complete) AddSentence(m_outcome.message, "The log holds no frames.");
  if (m_outcome.non_frame_lines > 0) {
    const std::uint64_t count = m_outcome.non_frame_lines;
    m_outcome.warning = std::to_string(count) + " of " + LinesText(m_lines) +
                        (count == 1 ? " is not a telemetry frame (line " : " are not telemetry frames (the first is line ") +
                        std::to_string(m_outcome.first_non_frame_line) + ")";
  }
  if (m_settings.progress) {
    reader.SetBlockHook({});
    progress.lines = m_lines;
    progress.bytes_read = reader.BytesRead();
    m_settings.progress(progress);
  }
  Finish();
  return m_outcome;
}

void Load::Finish() { m_state.CurrentLine = std::move(m_current_line); }

}  // namespace

namespace {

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
  static const std::string kNoPath;
  return RunLoad(state, kNoPath, fd, settings);
}

}  // namespace nevo
