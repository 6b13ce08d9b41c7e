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

// Whether the open log and the file at path are one file (a link or the same name).
bool IsSameFile(int log_fd, const std::string& path) {
  struct stat log_info {};
  struct stat other {};
  if (::fstat(log_fd, &log_info) != 0 || ::stat(path.c_str(), &other) != 0) return false;
  return log_info.st_dev == other.st_dev && log_info.st_ino == other.st_ino;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : m_fd(fd) {}
  ~FileCloser() { ::close(m_fd); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int m_fd;
};

void AddSentence(std::string& message, const std::string& sentence) {
  if (!message.empty()) message += '\n';
  message += sentence;
}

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

LoadOutcome LoadTelemetryFile(Module1& state, const std::string& path, const LoadSettings& settings) {
  LoadOutcome outcome;

  // The log is opened first, so a log that cannot be read changes nothing.
  // Non-blocking, so that a named pipe cannot hold the program at the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    outcome.message = std::string("Cannot open the log: ") + std::strerror(errno) + ".";
    return outcome;
  }
  FileCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    outcome.message = std::string("Cannot read the log: ") + std::strerror(errno) + ".";
    return outcome;
  }
  if (S_ISDIR(info.st_mode)) {
    outcome.message = "Cannot open the log: it is a folder, not a file.";
    return outcome;
  }
  // A device or a pipe may never end; a log is a file.
  if (!S_ISREG(info.st_mode)) {
    outcome.message = "Cannot open the log: it is not a regular file.";
    return outcome;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  TelemetryReport report;
  bool reporting = false;
  state.ReportPath.clear();
  if (settings.write_report) {
    const std::string report_path = ReportPathFor(path);
    if (IsSameFile(fd, report_path)) {
      AddSentence(outcome.message, "No report was written: its name " + Quoted(report_path) +
                                       " is the log itself, which is left untouched.");
    } else if (!report.StartReport(report_path)) {
      AddSentence(outcome.message, "No report was written to " + Quoted(report_path) + ": " +
                                       report.Error() + ".");
    } else {
      reporting = true;
      state.ReportPath = report_path;
    }
  }

  state.Frames.Clear();
  // Measured after the old frames are gone, whose memory the new ones may use.
  const std::size_t memory_limit = settings.memory_limit.value_or(AvailableMemoryBytes());
  state.Frames.SetMemoryLimit(memory_limit);
  state.FrameCount = 0;
  state.SensorFrameCount = 0;
  state.AnalogFrameCount = 0;
  state.Correction = LeadingNumber(settings.correction_text);
  state.NoteText =
      "It appears that the upper four bits of the ADC is not working. My correction factor for "
      "analog values is " +
      FormatShortest(state.Correction) + ". Sensor 1 can supply wrong data.";
  outcome.frames_replaced = true;

  LineReader reader(fd);
  // A file without line ends is one line; it may take no more than the frames could.
  reader.SetMaxLineBytes(memory_limit / 4);
  LoadProgress progress;
  progress.bytes_total = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t& frame_count = *state.FrameCount;
  std::uint64_t& sensor_count = *state.SensorFrameCount;
  bool out_of_memory = false;
  // The line being decoded; kept in the state only once the load is over,
  // since nothing can look at it before.
  std::string_view current_line;
  try {
    std::string_view line;
    while (reader.Next(line)) {
      const std::string_view trimmed = TrimSpaces(line);
      std::string_view rest = trimmed;
      current_line = trimmed;
      FrameRecord& frame = state.Frames.Append();
      ++frame_count;
      if (settings.prefix_mode) {
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
          frame.Prefix = state.Frames.StoreText({rest.substr(0, colon + 1)});
          rest.remove_prefix(colon + 1);
        }
      }
      const bool analog = DecodeFrame(rest, state.Correction, state.Frames, frame);
      if (analog) {
        ++state.AnalogFrameCount;
      } else {
        ++sensor_count;
      }
      if (reporting) {
        const bool written = analog ? report.AppendAnalogBlock(state.Channels, frame)
                                    : report.AppendSensorBlock(state.Channels, frame);
        if (!written) {
          reporting = false;
          AddSentence(outcome.message, "The report " + Quoted(state.ReportPath) +
                                           " is incomplete: writing stopped at frame " +
                                           std::to_string(frame_count) + ": " + report.Error() + ".");
        }
      }
      if (settings.progress && frame_count % kProgressEveryLines == 0) {
        progress.lines = frame_count;
        progress.bytes_read = reader.BytesRead();
        settings.progress(progress);
      }
    }
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
    const std::uint64_t lines = frame_count;
    state.Frames.Clear();
    state.FrameCount = 0;
    state.SensorFrameCount = 0;
    state.AnalogFrameCount = 0;
    current_line = {};
    AddSentence(outcome.message, "The log is too large for this computer's memory: " +
                                     std::to_string(lines) +
                                     " lines were read before memory ran out, and none are kept.");
    if (reporting) {
      AddSentence(outcome.message, "The report " + Quoted(state.ReportPath) + " is incomplete.");
      reporting = false;
    }
  }

  state.CurrentLine.assign(current_line);
  if (reader.Error() != 0) {
    AddSentence(outcome.message, "Reading the log stopped after line " +
                                     std::to_string(frame_count) + ": " + std::strerror(reader.Error()) +
                                     ".");
  }
  if (reporting && !report.Finish()) {
    reporting = false;
    AddSentence(outcome.message, "The report " + Quoted(state.ReportPath) +
                                     " may be incomplete: " + report.Error() + ".");
  }
  outcome.report_written = reporting;
  if (frame_count == 0 && !out_of_memory) {
    AddSentence(outcome.message, "The log holds no frames.");
  }
  if (settings.progress) {
    progress.lines = frame_count;
    progress.bytes_read = reader.BytesRead();
    settings.progress(progress);
  }
  return outcome;
}

}  // namespace nevo
