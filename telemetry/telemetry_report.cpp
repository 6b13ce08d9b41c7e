// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/telemetry_report.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "telemetry/own_outputs.h"
#include "telemetry/pass.h"
#include "telemetry/value_text.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Writes a block at a place that has room for it (see MaxBlockBytes), with
// no allocation and no check per character: a million blocks are written
// in the time the disk takes to store them.
class BlockWriter {
 public:
  static constexpr std::size_t kNameWidth = 19;

  explicit BlockWriter(char* out) : m_out(out) {}
  [[nodiscard]] char* end() const { return m_out; }

  void Text(std::string_view text) {
    if (text.empty()) return;  // an empty view may have no data, which memcpy must not get
    std::memcpy(m_out, text.data(), text.size());
    m_out += text.size();
  }
  void LineEnd() {
    m_out[0] = '\r';
    m_out[1] = '\n';
    m_out += 2;
  }
  void Line(std::string_view text) {
    Text(text);
    LineEnd();
  }
  // "Name : ", with the fixed-width names copied as one piece.
  void NameColon(const ChannelRecord& channel) {
    if (channel.Name.size() == kNameWidth) {
      std::memcpy(m_out, channel.Name.data(), kNameWidth);
      std::memcpy(m_out + kNameWidth, " : ", 3);
      m_out += kNameWidth + 3;
    } else {
      Text(channel.Name);
      Text(" : ");
    }
  }
  // "Name : value" in the shortest form.
  void ValueLine(const ChannelRecord& channel, double value) {
    NameColon(channel);
    m_out = WriteShortest(m_out, value);
    LineEnd();
  }
  // "Name : value unit" in the "0.0##" form.
  void UnitValueLine(const ChannelRecord& channel, double value) {
    NameColon(channel);
    m_out = WriteThreeDecimals(m_out, value);
    *m_out++ = ' ';
    Text(channel.Unit);
    LineEnd();
  }

 private:
  char* m_out;
};

char* WriteSensorBlock(char* out, const ChannelTable& channels, const FrameRecord& frame) {
  BlockWriter block(out);
  block.Line(frame.Prefix);
  block.Line(frame.FrameText);
  block.Text("TimeStamp           : ");
  char* const stamp_end = WriteTimeStamp(block.end(), std::llround(frame.TimeStamp));
  block = BlockWriter(stamp_end);
  block.LineEnd();
  block.LineEnd();
  for (int c = 0; c < kSunSensorCount; ++c) block.ValueLine(channels[c], frame.Values[c]);
  for (int c = kSunSensorCount; c < kFirstAnalogChannel; ++c) block.UnitValueLine(channels[c], frame.Values[c]);
  block.LineEnd();
  block.LineEnd();
  return block.end();
}

char* WriteAnalogBlock(char* out, const ChannelTable& channels, const FrameRecord& frame) {
  BlockWriter block(out);
  block.Line(frame.Prefix);
  block.Line(frame.FrameText);
  block.LineEnd();
  for (int c = kFirstAnalogChannel; c < kChannelCount - 1; ++c) block.UnitValueLine(channels[c], frame.Values[c]);
  // The interval is written without its unit.
  block.ValueLine(channels[kChannelCount - 1], frame.Values[kChannelCount - 1]);
  block.LineEnd();
  block.LineEnd();
  return block.end();
}

// The most bytes a frame's block can take.
std::size_t MaxBlockBytes(const ChannelTable& channels, const FrameRecord& frame) {
  std::size_t bytes = frame.Prefix.size() + frame.FrameText.size() + 64;
  for (const ChannelRecord& channel : channels) bytes += channel.Name.size() + channel.Unit.size() + kMaxNumberText + 8;
  return bytes;
}

std::string BlockText(const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  std::string out(MaxBlockBytes(channels, frame), '\0');
  char* const end = analog ? WriteAnalogBlock(out.data(), channels, frame) : WriteSensorBlock(out.data(), channels, frame);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

}  // namespace

std::string ReportAttribution() { return std::string("Version ") + kVersion + " for Linux"; }

std::string ReportHeader() {
  return std::string(kReportTitle) + ReportAttribution() + kLineEnd + std::string(54, '=') + kLineEnd + kLineEnd;
}

std::string SensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return BlockText(channels, frame, false);
}

std::string AnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return BlockText(channels, frame, true);
}

// Writes full buffers on a thread of its own while the next ones fill, so
// formatting and the system's copying of the bytes overlap. Only this
// thread writes until Finish() returns.
class ReportWriterThread {
 public:
  ReportWriterThread(std::function<bool(std::string_view)> write, std::size_t buffer_bytes)
      : m_write(std::move(write)) {
    for (int i = 0; i < 2; ++i) m_free.push_back(std::unique_ptr<char[]>(new char[buffer_bytes]));
    m_thread = std::thread([this] { Run(); });
  }
  ~ReportWriterThread() { Finish(); }

  // Hands over a full buffer and gives back an empty one, waiting while
  // every other buffer is still being written. False once a write failed.
  bool Exchange(std::unique_ptr<char[]>& buffer, std::size_t used) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_failed) return false;
    m_queue.push_back({std::move(buffer), used});
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_free.empty() || m_failed; });
    if (m_failed) return false;
    buffer = std::move(m_free.back());
    m_free.pop_back();
    return true;
  }

  // Waits until everything handed over is written and stops the thread;
  // false when a write failed.
  bool Finish() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return !m_failed;
  }

 private:
  struct Full {
    std::unique_ptr<char[]> bytes;
    std::size_t used;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return !m_queue.empty() || m_stop; });
      if (m_queue.empty()) return;
      Full full = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      const bool written = m_failed || m_write(std::string_view(full.bytes.get(), full.used));
      lock.lock();
      if (!written) m_failed = true;
      m_free.push_back(std::move(full.bytes));
      m_changed.notify_all();
    }
  }

  std::function<bool(std::string_view)> m_write;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Full> m_queue;
  std::vector<std::unique_ptr<char[]>> m_free;
  bool m_stop = false;
  bool m_failed = false;
  std::thread m_thread;
};

TelemetryReport::TelemetryReport() = default;
TelemetryReport::~TelemetryReport() { Discard(); }

bool TelemetryReport::StartReport(const std::string& path, const ReplaceRules& rules) {
  Discard();
  m_stream_error.clear();
  if (!m_buffer) m_buffer = std::unique_ptr<char[]>(new char[kBufferBytes]);
  if (!m_file.Open(path, rules)) return false;
  const std::string header = ReportHeader();
  std::memcpy(m_buffer.get(), header.data(), header.size());
  m_used = header.size();
  return true;
}

bool TelemetryReport::StartReportOn(int fd) {
  Discard();
  if (!m_buffer) m_buffer = std::unique_ptr<char[]>(new char[kBufferBytes]);
  m_stream_fd = fd;
  m_stream_error.clear();
  const std::string header = ReportHeader();
  std::memcpy(m_buffer.get(), header.data(), header.size());
  m_used = header.size();
  return true;
}

bool TelemetryReport::AppendSensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return AppendBlock(channels, frame, false);
}

bool TelemetryReport::AppendAnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return AppendBlock(channels, frame, true);
}

bool TelemetryReport::Add(const Pass& pass, std::size_t n, bool analog) {
  return AppendBlock(pass.Channels, pass.Frames[n], analog);
}

bool TelemetryReport::Write(std::string_view bytes) {
  if (m_stream_fd < 0) return m_file.Write(bytes);
  if (!m_stream_error.empty()) return false;
  const int error = WriteAll(m_stream_fd, bytes);
  if (error != 0) m_stream_error = std::strerror(error);
  return error == 0;
}

bool TelemetryReport::AppendBlock(const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  if (!IsOpen()) return false;
  const std::size_t room = MaxBlockBytes(channels, frame);
  if (room > kBufferBytes - m_used && !Flush()) return false;
  if (room > kBufferBytes) {
    // A huge line gets a write of its own, after what is queued.
    return StopWriter() && Write(BlockText(channels, frame, analog));
  }
  char* const start = m_buffer.get() + m_used;
  char* const end = analog ? WriteAnalogBlock(start, channels, frame) : WriteSensorBlock(start, channels, frame);
  m_used += static_cast<std::size_t>(end - start);
  return true;
}

bool TelemetryReport::Flush() {
  if (m_used == 0) return true;
  if (!m_writer) {
    try {
      m_writer = std::make_unique<ReportWriterThread>([this](std::string_view bytes) { return Write(bytes); },
                                                      kBufferBytes);
    } catch (const std::system_error&) {
      // No thread to be had: the buffer is written here.
      const bool written = Write(std::string_view(m_buffer.get(), m_used));
      m_used = 0;
      return written;
    }
  }
  const bool handed_over = m_writer->Exchange(m_buffer, m_used);
  m_used = 0;
  return handed_over || (StopWriter(), false);
}

bool TelemetryReport::StopWriter() {
  if (!m_writer) return !Failed();
  const bool written = m_writer->Finish();
  m_writer.reset();
  // The writer's buffers go with it; one is kept for what follows.
  if (!m_buffer) m_buffer = std::unique_ptr<char[]>(new char[kBufferBytes]);
  return written;
}

bool TelemetryReport::Commit(bool replace_existing) {
  if (!IsOpen()) return false;
  if (!StopWriter()) return false;
  const bool written = m_used == 0 || Write(std::string_view(m_buffer.get(), m_used));
  m_used = 0;
  return written && (m_stream_fd >= 0 || m_file.Commit(replace_existing));
}

void TelemetryReport::Discard() {
  StopWriter();
  m_used = 0;
  m_file.Discard();
  m_stream_fd = -1;
}

}  // namespace nevo
