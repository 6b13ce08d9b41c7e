// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/parallel_decoder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "telemetry/frame_decoder.h"
#include "telemetry/frame_store_part.h"
#include "telemetry/load/line_splitter.h"
#include "telemetry/outputs/report_text.h"
#include "telemetry/platform/file_access.h"

namespace nevo {

namespace {

// The bytes of a file from an offset on, read with pread a piece at a time
// into one small buffer that each read fills again from its start: the
// bytes a read copies are still in the processor's cache when they are
// decoded, as they would not be were a whole block read at once. A read's
// bytes are valid until the next; a line that runs on past them is kept by
// the line splitter.
class FileWindow {
 public:
  // Reads fd from start on, read_bytes at a time; the buffer stays for the
  // next block of the same size.
  void Reset(int fd, std::uint64_t start, std::size_t read_bytes) {
    if (read_bytes != m_read_bytes) m_bytes.reset();
    m_read_bytes = std::max<std::size_t>(read_bytes, 1);
    m_fd = fd;
    m_start = start;
    m_size = 0;
    m_eof = false;
    m_error = 0;
  }
  // Whether the byte at offset (not before the last read's) is there, read
  // when needed; false at the file's end and after a read error (Error()).
  bool Have(std::uint64_t offset) {
    while (offset >= End()) {
      if (m_eof || m_error != 0 || !ReadMore()) return false;
    }
    return true;
  }
  [[nodiscard]] const char* Data(std::uint64_t offset) const { return m_bytes.get() + (offset - m_start); }
  // One past the last byte read.
  [[nodiscard]] std::uint64_t End() const { return m_start + m_size; }
  [[nodiscard]] int Error() const { return m_error; }

 private:
  bool ReadMore() {
    if (!m_bytes) m_bytes.reset(new char[m_read_bytes]);  // throws std::bad_alloc
    m_start = End();
    m_size = 0;
    for (;;) {
      const std::int64_t got = platform::ReadAt(m_fd, m_bytes.get(), m_read_bytes, static_cast<std::int64_t>(m_start));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) m_error = errno;
      if (got <= 0) {
        m_eof = got == 0;
        return false;
      }
      m_size = static_cast<std::size_t>(got);
      return true;
    }
  }

  int m_fd = -1;
  std::size_t m_read_bytes = 0;
  std::unique_ptr<char[]> m_bytes;
  std::uint64_t m_start = 0;
  std::size_t m_size = 0;
  bool m_eof = false;
  int m_error = 0;
};

// Where a block's frames go when only their lines are counted.
struct CountOnly {};

DecodedLine DecodeTo(std::string_view line, bool prefix_mode, FrameStore& into, std::uint16_t log) {
  return DecodeLine(line, prefix_mode, into, log);
}
DecodedLine DecodeTo(std::string_view line, bool prefix_mode, FrameStorePart& into, std::uint16_t log) {
  return DecodeLine(line, prefix_mode, into, log);
}
DecodedLine DecodeTo(std::string_view line, bool prefix_mode, CountOnly&, std::uint16_t) {
  return JudgeLine(line, prefix_mode);
}

// A block on its way: decoded by a worker, then joined in order.
struct Slot {
  bool done = false;  // the worker has finished with it
  LineCounts counts;
  FrameBatch batch;
  // The block's own frames, when the pass's store keeps none: a pass with
  // the decode's channels and correction, whose store holds just them.
  std::unique_ptr<Pass> frames;
  ReportText report;
  std::optional<ResumePoint> end;  // after its last line, when it has one
  int read_error = 0;
  bool out_of_memory = false;

  void Reset() {
    done = false;
    counts = {};
    end.reset();
    read_error = 0;
    out_of_memory = false;
  }
};

}  // namespace

// The threads, and what one decode shares with them.
class BlockDecoder::Pool {
 public:
  Pool(Pass& pass, unsigned threads) : m_pass(pass), m_threads(std::max(threads, 1U)) {}
  ~Pool();

  ParallelDecodeOutcome Decode(int fd, std::uint64_t file_bytes, Ingest& ingest, TelemetryReport* report,
                               const ParallelDecodeSettings& settings,
                               const std::function<bool(std::uint64_t)>& after_block);

 private:
  // One decode: its file, blocks and lines.
  struct Job {
    int fd = -1;
    std::uint64_t file_bytes = 0;
    std::uint64_t block_bytes = 1;
    std::size_t read_bytes = 1;
    std::uint64_t blocks = 0;
    std::size_t max_line_bytes = 0;
    bool prefix_mode = true;
    std::uint16_t log = 0;
    bool keep_frames = true;
    bool count_only = false;
  };

  bool StartThreads();
  void Work();
  // Decodes the block's lines into into (a part of the pass's store, or
  // the slot's own store).
  template <typename Into>
  void DecodeBlock(const Job& job, std::uint64_t block, Into& into, Slot& slot, FileWindow& file);
  // Decodes the block and formats its report text, as the job has it.
  void TakeBlock(const Job& job, std::uint64_t block, std::optional<FrameStorePart>& part, Slot& slot,
                 FileWindow& file);
  // Ends the job: every thread has left it when this returns.
  void EndJob();

  Pass& m_pass;
  const unsigned m_threads;
  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::condition_variable m_wake;  // for the workers: a job, a free slot, the end of a job
  std::condition_variable m_done;  // for the joiner: a block is decoded, a thread has left the job
  Job m_job;
  std::uint64_t m_jobs = 0;  // jobs begun, so that a thread takes each once
  unsigned m_left = 0;       // threads that have left the job
  bool m_closing = false;
  std::vector<Slot> m_slots;
  std::uint64_t m_next = 0;         // the next block to decode
  std::uint64_t m_joined = 0;       // blocks joined
  std::atomic<bool> m_stop{false};  // the job ends; read without the lock between lines
  std::atomic<bool> m_formatting{false};  // the report still takes blocks
};

template <typename Into>
void BlockDecoder::Pool::DecodeBlock(const Job& job, std::uint64_t block, Into& into, Slot& slot,
                                     FileWindow& file) {
  const std::uint64_t begin = block * job.block_bytes;
  const std::uint64_t end = std::min(begin + job.block_bytes, job.file_bytes);
  file.Reset(job.fd, begin == 0 ? 0 : begin - 1, job.read_bytes);
  // The block's lines are those that start in it: after a line end (an LF
  // right after a CR belongs to the CR), which is looked for from the byte
  // before the block on.
  LineSplitter lines(begin == 0 ? 0 : begin - 1);
  // The bytes read and not yet given to the splitter: [at, stop).
  const char* at = nullptr;
  const char* stop = nullptr;
  // Reads on; false at the file's end, after a read error or at limit.
  const auto read_on = [&](std::uint64_t limit) {
    if (lines.Offset() >= limit || !file.Have(lines.Offset())) return false;
    at = file.Data(lines.Offset());
    stop = at + (std::min(file.End(), limit) - lines.Offset());
    return true;
  };
  // The next complete line, reading the bytes before limit as needed.
  std::string_view line;
  const auto next_line = [&](std::uint64_t limit) {
    while (!lines.Next(at, stop, line)) {
      if (!read_on(limit)) return false;
    }
    return true;
  };
  if (begin != 0) {
    if (!read_on(end) || !next_line(end)) {
      slot.read_error = file.Error();
      return;  // a line that started before the block goes on past it
    }
    // The lines of the block may end past it.
    if (!read_on(UINT64_MAX)) at = stop = nullptr;
    lines.SettleCr(at, stop);
  } else if (!read_on(UINT64_MAX)) {
    slot.read_error = file.Error();
    return;
  }
  lines.SetMaxLineBytes(job.max_line_bytes);
  while (lines.CompleteOffset() < end && (at != stop || file.Have(lines.CompleteOffset()))) {
    const std::uint64_t start = lines.CompleteOffset();
    const bool ended = next_line(UINT64_MAX);
    if (file.Error() != 0) break;  // a line cut off by a failed read is not a line
    // The line is decoded before more is read, which may move the bytes.
    if (!ended) line = lines.Partial();  // the file's last line, without its line end
    slot.counts.Count(DecodeTo(line, job.prefix_mode, into, job.log));
    ResumePoint next{start, false, true};
    int error_after = 0;
    if (ended) {
      // The LF of a CR that ended the bytes read, reading for it.
      if (lines.PendingCr() && read_on(UINT64_MAX)) lines.SettleCr(at, stop);
      next = {lines.CompleteOffset(), lines.PendingCr(), false};
      if (next.pending_cr) error_after = file.Error();
    }
    slot.end = next;
    if (error_after != 0 || next.last_line_open) break;
    if (m_stop.load(std::memory_order_relaxed)) return;
  }
  slot.read_error = file.Error();
}

void BlockDecoder::Pool::Work() {
  // A thread that cannot have its part still takes its blocks, and says
  // that memory ran out on them.
  std::optional<FrameStorePart> part;
  std::uint64_t store_clears = 0;
  FileWindow file;
  std::uint64_t jobs_taken = 0;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [&] { return m_closing || m_jobs != jobs_taken; });
      if (m_closing) return;
      jobs_taken = m_jobs;
      job = m_job;
    }
    // The store let go of every block since the part began: so does the part.
    if (part && store_clears != m_pass.Frames.Clears()) part.reset();
    if (!part && job.keep_frames) {
      try {
        // Lines of a frame's length are about 70 bytes.
        part.emplace(m_pass.Frames, job.block_bytes / 64 + 16);
        store_clears = m_pass.Frames.Clears();
      } catch (...) {
      }
    }
    for (;;) {
      std::uint64_t block = 0;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] {
          return m_stop || m_closing || m_next >= job.blocks || m_next < m_joined + m_slots.size();
        });
        if (m_stop || m_closing || m_next >= job.blocks) {
          ++m_left;
          break;
        }
        block = m_next++;
      }
      Slot& slot = m_slots[block % m_slots.size()];
      TakeBlock(job, block, part, slot, file);
      {
        const std::lock_guard<std::mutex> lock(m_mutex);
        slot.done = true;
      }
      m_done.notify_all();
    }
    m_done.notify_all();
  }
}

void BlockDecoder::Pool::TakeBlock(const Job& job, std::uint64_t block, std::optional<FrameStorePart>& part,
                                   Slot& slot, FileWindow& file) {
  // A report takes about six times the bytes of the lines of frames.
  const bool formatting = m_formatting.load(std::memory_order_relaxed);
  try {
    if (formatting) slot.report.Reserve(8 * job.block_bytes);
    if (job.count_only) {
      CountOnly none;
      DecodeBlock(job, block, none, slot, file);
      return;
    }
    if (!job.keep_frames) {
      FrameStore& frames = slot.frames->Frames;
      frames.LetGo();
      DecodeBlock(job, block, frames, slot, file);
      for (std::size_t n = frames.FramesLetGo() + 1; formatting && n <= frames.size(); ++n) {
        slot.report.Add(m_pass.Channels, frames[n], frames.IsAnalog(n));
      }
      return;
    }
    if (!part) throw std::bad_alloc();
    DecodeBlock(job, block, *part, slot, file);
    for (std::size_t i = 0; formatting && i < part->size(); ++i) {
      slot.report.Add(m_pass.Channels, (*part)[i], part->IsAnalog(i));
    }
    slot.batch = part->TakeBatch(std::move(slot.batch.entries));
  } catch (...) {
    // Only memory can run out here; the block is not joined.
    slot.out_of_memory = true;
    if (part) part->DropBatch();
  }
}

bool BlockDecoder::Pool::StartThreads() {
  for (unsigned i = static_cast<unsigned>(m_workers.size()); i < m_threads; ++i) {
    try {
      m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, or none
    }
  }
  return !m_workers.empty();
}

void BlockDecoder::Pool::EndJob() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_stop = true;
  m_wake.notify_all();
  m_done.wait(lock, [this] { return m_left == m_workers.size(); });
}

BlockDecoder::Pool::~Pool() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_closing = true;
  }
  m_wake.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

ParallelDecodeOutcome BlockDecoder::Pool::Decode(int fd, std::uint64_t file_bytes, Ingest& ingest,
                                                 TelemetryReport* report, const ParallelDecodeSettings& settings,
                                                 const std::function<bool(std::uint64_t)>& after_block) {
  ParallelDecodeOutcome outcome;
  if (!StartThreads()) return outcome;
  outcome.started = true;
  Job job;
  job.fd = fd;
  job.file_bytes = file_bytes;
  job.block_bytes = std::max<std::size_t>(settings.block_bytes, 1);
  job.blocks = (file_bytes + job.block_bytes - 1) / job.block_bytes;
  job.read_bytes = settings.read_bytes;
  job.max_line_bytes = settings.max_line_bytes;
  job.prefix_mode = ingest.PrefixMode();
  job.log = ingest.Log();
  job.keep_frames = settings.keep_frames;
  job.count_only = settings.count_only && !settings.keep_frames && report == nullptr;
  if (job.keep_frames) m_pass.Frames.BeginParts(file_bytes, m_workers.size());
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_job = job;
    if (m_slots.size() != m_workers.size() + 2) m_slots = std::vector<Slot>(m_workers.size() + 2);
    for (Slot& slot : m_slots) {
      slot.Reset();
      if (job.keep_frames) {
        slot.frames.reset();
        continue;
      }
      // Only memory can run out here: a slot without its store is out of it.
      try {
        if (!slot.frames) slot.frames = std::make_unique<Pass>();
        Pass& frames = *slot.frames;
        frames.Channels = m_pass.Channels;
        frames.LogFileNames = m_pass.LogFileNames;
        frames.Correction = m_pass.Correction;
        frames.Frames.SetCorrection(m_pass.Frames.Correction());
        frames.Frames.UseHugePages(false);  // a block's frames fill a small part of each block of the store
      } catch (const std::bad_alloc&) {
        outcome.out_of_memory = true;
      }
    }
    if (outcome.out_of_memory) {
      m_slots.clear();
      return outcome;
    }
    m_next = m_joined = 0;
    m_left = 0;
    m_stop = false;
    m_formatting = report != nullptr;
    ++m_jobs;
  }
  m_wake.notify_all();
  for (std::uint64_t block = 0; block < job.blocks; ++block) {
    Slot& slot = m_slots[block % m_slots.size()];
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_done.wait(lock, [&slot] { return slot.done; });
    }
    if (slot.out_of_memory) {
      outcome.out_of_memory = true;
      outcome.lines_read = ingest.Lines() + slot.counts.lines;
      break;
    }
    // Memory can run out in the store, a sink of the caller's or the
    // report; the threads leave the job all the same.
    try {
      if (job.keep_frames) {
        m_pass.Frames.Join(slot.batch);
        // A sink of the caller's that fails has said why; it is off the list.
        (void)ingest.Joined(slot.counts);
      } else {
        slot.frames->Frames.NumberAfter(ingest.Lines());
        (void)ingest.Joined(*slot.frames, slot.counts);
      }
      if (m_formatting.load(std::memory_order_relaxed) && !report->AppendText(slot.report)) {
        m_formatting.store(false, std::memory_order_relaxed);
        outcome.report_failed = true;
        outcome.report_failed_after = ingest.Lines();
      }
    } catch (const std::bad_alloc&) {
      outcome.out_of_memory = true;
      outcome.lines_read = ingest.Lines();
      break;
    }
    slot.report.Clear();
    if (slot.end) outcome.resume = *slot.end;
    outcome.bytes_read = std::min(file_bytes, (block + 1) * job.block_bytes);
    if (slot.read_error != 0) {
      outcome.read_error = slot.read_error;
      break;
    }
    if (!after_block(outcome.bytes_read)) {
      outcome.stopped = true;
      break;
    }
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      slot.Reset();
      m_joined = block + 1;
    }
    m_wake.notify_all();
  }
  EndJob();
  if (job.keep_frames) m_pass.Frames.EndParts();
  return outcome;
}

BlockDecoder::BlockDecoder(Pass& pass, unsigned threads) : m_pool(std::make_unique<Pool>(pass, threads)) {}

BlockDecoder::~BlockDecoder() = default;

ParallelDecodeOutcome BlockDecoder::Decode(int fd, std::uint64_t file_bytes, Ingest& ingest, TelemetryReport* report,
                                           const ParallelDecodeSettings& settings,
                                           const std::function<bool(std::uint64_t)>& after_block) {
  return m_pool->Decode(fd, file_bytes, ingest, report, settings, after_block);
}

}  // namespace nevo
