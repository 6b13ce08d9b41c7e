// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/telemetry_report.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "telemetry/outputs/own_outputs.h"
#include "telemetry/outputs/report_text.h"
#include "telemetry/pass.h"
#include "telemetry/value_text.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

// Formats frames into the report's text and sends it to a file or a descriptor. Blocks are written
// straight into a buffer of kBufferBytes, and when the next block might not fit, Flush hands the
// buffer to a ReportWriterThread, which writes it on its own thread and gives back an empty one.
// Text formatted elsewhere goes through the same exchange after a flush, which keeps the order.
// Write serves one thread at a time, so anything written on the calling thread waits for
// StopWriter; where no thread can be started, writes happen on the caller's thread.
constexpr const char* kLineEnd = "\r\n";

// Sizes the string for the worst case, writes the block in place, then trims it to the end
// WriteReportBlock returned.
std::string BlockText(const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  std::string out(MaxReportBlockBytes(channels, frame), '\0');
  char* const end = WriteReportBlock(out.data(), channels, frame, analog);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

}  // namespace

std::string ReportAttribution() { return std::string("Version ") + kVersion + " for Linux"; }

std::string ReportHeader() {
  // Title and attribution, then a rule of 54 '=' and a blank line, all with CR LF ends.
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
  // Two free buffers go round besides the caller's, so one can be written while another fills; the
  // thread starts only after the free list is filled.
  ReportWriterThread(std::function<bool(std::string_view)> write, std::size_t buffer_bytes)
      : m_write(std::move(write)), m_buffer_bytes(buffer_bytes) {
    for (int i = 0; i < 2; ++i) m_free.push_back(NewBuffer());
    m_thread = std::thread([this] { Run(); });
  }
  // Destruction waits for the queue to drain; a second Finish, as after StopWriter, finds the
  // thread already joined.
  ~ReportWriterThread() { Finish(); }

  // Hands over a full buffer and gives back an empty one of at least the
  // same size (and buffer_bytes), waiting while every other buffer is still
  // being written. False once a write failed.
  bool Exchange(ReportBuffer& buffer, std::size_t used) {
    // Read before the buffer is moved into the queue; the buffer given back is grown to at least
    // this.
    const std::size_t size = std::max(buffer.capacity, m_buffer_bytes);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_failed) return false;
    m_queue.push_back({std::move(buffer), used});
    m_changed.notify_all();
    // Returns at once while a free buffer is left; otherwise waits until the thread puts a written
    // one back, or a write has failed.
    m_changed.wait(lock, [this] { return !m_free.empty() || m_failed; });
    if (m_failed) return false;
    // The largest free buffer: buffers keep their sizes as they go round.
    const auto largest = std::max_element(m_free.begin(), m_free.end(), [](const auto& a, const auto& b) {
      return a.capacity < b.capacity;
    });
    buffer = std::move(*largest);
    m_free.erase(largest);
    lock.unlock();
    // A free buffer smaller than the one handed over is replaced by a new one, outside the lock;
    // this can throw std::bad_alloc.
    if (buffer.capacity < size) buffer = ReportBuffer::OfSize(size);
    return true;
  }

  // Waits until everything handed over is written and stops the thread;
  // false when a write failed.
  bool Finish() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      // Set under the mutex so Run cannot miss the wake-up between checking its condition and
      // waiting.
      m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // Read after the join, when the thread no longer changes it.
    return !m_failed;
  }

 private:
  struct Full {
    ReportBuffer buffer;
    std::size_t used;
  };

  [[nodiscard]] ReportBuffer NewBuffer() const {
    return ReportBuffer::OfSize(m_buffer_bytes);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return !m_queue.empty() || m_stop; });
      // A stop ends the loop only once the queue is empty, so every buffer handed over is written
      // first.
      if (m_queue.empty()) return;
      Full full = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      // The write runs unlocked so Exchange can queue meanwhile; after a failure, later buffers
      // are skipped but still go back to the free list, so a waiting Exchange wakes.
      const bool written = m_failed || m_write(std::string_view(full.buffer.bytes.get(), full.used));
      lock.lock();
      if (!written) m_failed = true;
      m_free.push_back(std::move(full.buffer));
      m_changed.notify_all();
    }
  }

  std::function<bool(std::string_view)> m_write;
  const std::size_t m_buffer_bytes;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Full> m_queue;
  std::vector<ReportBuffer> m_free;
  bool m_stop = false;
  bool m_failed = false;
  std::thread m_thread;
};

TelemetryReport::TelemetryReport() = default;
// Ends the writer thread and drops an unfinished file.
TelemetryReport::~TelemetryReport() { Discard(); }

void TelemetryReport::StartWithHeader() {
  // A buffer left from an earlier report is reused when large enough; the header goes at its
  // start.
  if (m_buffer.capacity < kBufferBytes) m_buffer = ReportBuffer::OfSize(kBufferBytes);
  const std::string header = ReportHeader();
  std::memcpy(m_buffer.bytes.get(), header.data(), header.size());
  m_used = header.size();
}

bool TelemetryReport::StartReport(const std::string& path, const ReplaceRules& rules) {
  // Ends any earlier report, its writer and its file, before this one starts.
  Discard();
  m_stream_error.clear();
  m_path = path;
  if (!m_file.Open(path, rules)) return false;
  StartWithHeader();
  m_open = true;
  return true;
}

bool TelemetryReport::StartReportOn(int fd) {
  Discard();
  // Discard later only forgets the descriptor by setting it back to -1.
  m_stream_fd = fd;
  m_stream_error.clear();
  m_path.clear();
  StartWithHeader();
  m_open = true;
  return true;
}

bool TelemetryReport::AppendSensorBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return AppendBlock(channels, frame, false);
}

bool TelemetryReport::AppendAnalogBlock(const ChannelTable& channels, const FrameRecord& frame) {
  return AppendBlock(channels, frame, true);
}

std::optional<Problem> TelemetryReport::Failure() const {
  if (!Failed()) return std::nullopt;
  // The descriptor's error and errno when there is one, otherwise the file's.
  const bool stream = !m_stream_error.empty();
  return Problem{ProblemKind::kReportNotWritten, stream ? m_stream_error : m_file.Error(), 0, m_path,
                 stream ? m_stream_errno : m_file.ErrorNumber()};
}

bool TelemetryReport::Add(const Pass& pass, std::size_t n, bool analog) {
  return AppendBlock(pass.Channels, pass.Frames[n], analog);
}

bool TelemetryReport::Write(std::string_view bytes) {
  if (m_stream_fd < 0) return m_file.Write(bytes);
  // After the first descriptor failure nothing more is written, so that error and its errno stay.
  if (!m_stream_error.empty()) return false;
  const int error = WriteAll(m_stream_fd, bytes);
  if (error != 0) m_stream_error = std::strerror(error);
  m_stream_errno = error;
  return error == 0;
}

bool TelemetryReport::AppendBlock(const ChannelTable& channels, const FrameRecord& frame, bool analog) {
  if (!IsOpen()) return false;
  // An upper bound, not the block's size: with 520000 bytes used and a bound of 8000, 8000 exceeds
  // the 4288 left, so the buffer is flushed first.
  const std::size_t room = MaxReportBlockBytes(channels, frame);
  // Written as a subtraction because m_used never exceeds kBufferBytes, so it cannot wrap.
  if (room > kBufferBytes - m_used && !Flush()) return false;
  // A bound larger than the whole buffer: the writer is stopped so everything queued goes out
  // before this block, which is then written on this thread.
  if (room > kBufferBytes) {
    // A huge line gets a write of its own, after what is queued.
    return StopWriter() && Write(BlockText(channels, frame, analog));
  }
  char* const start = m_buffer.bytes.get() + m_used;
  m_used += static_cast<std::size_t>(WriteReportBlock(start, channels, frame, analog) - start);
  return true;
}

bool TelemetryReport::AppendText(ReportText& text) {
  if (!IsOpen()) return false;
  // Empty text changes nothing, not even the buffered blocks.
  if (text.empty()) return true;
  // Flushing first keeps the buffered blocks ahead of the text.
  if (!Flush()) return false;
  if (!StartWriter()) {
    const bool written = Write(text.Bytes());
    text.Clear();
    return written;
  }
  // Read before Take leaves the text empty.
  const std::size_t used = text.Bytes().size();
  ReportBuffer full = text.Take();
  const bool handed_over = m_writer->Exchange(full, used);
  (void)text.Take(std::move(full));
  // On failure the writer is stopped, and false is returned either way.
  return handed_over || (StopWriter(), false);
}

bool TelemetryReport::StartWriter() {
  if (m_writer) return true;
  try {
    // A thread that cannot be started throws std::system_error; the report then writes on the
    // caller's thread.
    m_writer = std::make_unique<ReportWriterThread>([this](std::string_view bytes) { return Write(bytes); },
                                                    kBufferBytes);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool TelemetryReport::Flush() {
  if (m_used == 0) return true;
  if (!StartWriter()) {
    // No thread to be had: the buffer is written here.
    const bool written = Write(std::string_view(m_buffer.bytes.get(), m_used));
    m_used = 0;
    return written;
  }
  // m_buffer comes back as an empty buffer of at least kBufferBytes.
  const bool handed_over = m_writer->Exchange(m_buffer, m_used);
  m_used = 0;
  return handed_over || (StopWriter(), false);
}

bool TelemetryReport::StopWriter() {
  // Without a writer, only the failures so far decide the result.
  if (!m_writer) return !Failed();
  const bool written = m_writer->Finish();
  m_writer.reset();
  // The writer may have failed the stream or the file; m_open is brought in line now that no other
  // thread changes them.
  m_open = m_open && (m_stream_fd >= 0 ? m_stream_error.empty() : m_file.IsOpen());
  // The writer's buffers go with it; one is kept for what follows.
  if (m_buffer.capacity < kBufferBytes) m_buffer = ReportBuffer::OfSize(kBufferBytes);
  return written;
}

bool TelemetryReport::Commit(bool replace_existing) {
  if (!IsOpen()) return false;
  // Everything queued is written before the rest of the buffer, in order.
  if (!StopWriter()) return false;
  const bool written = m_used == 0 || Write(std::string_view(m_buffer.bytes.get(), m_used));
  m_used = 0;
  m_open = false;
  // A descriptor has nothing to put in place; the file is committed only when every write
  // succeeded.
  return written && (m_stream_fd >= 0 || m_file.Commit(replace_existing));
}

void TelemetryReport::Discard() {
  // The writer ends before the file is discarded, so no write runs on a discarded file.
  StopWriter();
  m_open = false;
  m_used = 0;
  m_file.Discard();
  m_stream_fd = -1;
}

}  // namespace nevo
