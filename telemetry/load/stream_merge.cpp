// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/stream_merge.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <queue>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "telemetry/frame_decoder.h"
#include "telemetry/load/line_reader.h"
#include "telemetry/outputs/own_outputs.h"
#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/reception_time.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

// The frames a log's thread hands over at once, and how many such chunks
// may wait for the merge: a log that runs ahead waits for the others.
constexpr std::size_t kChunkFrames = 1024;
constexpr std::size_t kChunkTextBytes = 1 << 20;
constexpr std::size_t kChunksWaiting = 4;
// The merged frames the state's store holds at most: the sinks are done
// with those before, and their memory takes the next ones.
constexpr std::size_t kMergedFramesHeld = 256;

// A frame copied out of its log's store, on its way to the merged one.
struct CopiedFrame {
  std::int64_t time = 0;
  std::size_t text_at = 0;  // the prefix, then the frame text, in the chunk's texts
  std::uint32_t prefix_bytes = 0;
  std::uint32_t text_bytes = 0;
  bool analog = false;
  bool charts_as_analog = false;
  SensorRepair repair = SensorRepair::kNone;
  SensorReadings sensor{};
  AnalogReadings analog_row{};
};

struct Chunk {
  std::vector<CopiedFrame> frames;
  std::string texts;

  [[nodiscard]] std::string_view Prefix(const CopiedFrame& frame) const {
    return {texts.data() + frame.text_at, frame.prefix_bytes};
  }
  [[nodiscard]] std::string_view Text(const CopiedFrame& frame) const {
    return {texts.data() + frame.text_at + frame.prefix_bytes, frame.text_bytes};
  }
};

// One log's frames on their way from its thread to the merge: the sink of
// the log's load, which copies each frame (the load lets go of it) into
// chunks that the merge takes in order.
class LogFeed final : public FrameSink {
 public:
  // The log's thread: false once the merge was abandoned.
  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  // The log's thread: its last frames go, and nothing more comes.
  void Finish();
  // The merge: the next chunk (the one before is done with), waited for;
  // null when the log has no more frames.
  const Chunk* Next();
  // The merge ends early: the log's thread waits for it no more.
  void Abandon();

 private:
  // Hands the chunk being filled to the merge, waiting while enough wait.
  bool HandOver(bool last);

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::unique_ptr<Chunk>> m_waiting;
  std::vector<std::unique_ptr<Chunk>> m_free;
  bool m_finished = false;
  bool m_abandoned = false;
  // The log's thread's.
  std::unique_ptr<Chunk> m_filling;
  std::int64_t m_last_time = INT64_MIN;
  // The merge's.
  std::unique_ptr<Chunk> m_reading;
};

bool LogFeed::Add(const Pass& pass, std::size_t n, bool analog) {
  if (!m_filling) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abandoned) return false;
    if (m_free.empty()) {
      m_filling = std::make_unique<Chunk>();
      m_filling->frames.reserve(kChunkFrames);
    } else {
      m_filling = std::move(m_free.back());
      m_free.pop_back();
    }
  }
  const FrameStore& frames = pass.Frames;
  const std::string_view prefix = frames.Prefix(n);
  const std::string_view text = frames.FrameText(n);
  Chunk& chunk = *m_filling;
  CopiedFrame& copy = chunk.frames.emplace_back();
  // The log was found in time order; should it have changed since, a frame
  // keeps the time before, so that the merge stays one of ordered logs.
  m_last_time = std::max(m_last_time, ReceptionTime(prefix).value_or(m_last_time));
  copy.time = m_last_time;
  copy.text_at = chunk.texts.size();
  copy.prefix_bytes = static_cast<std::uint32_t>(prefix.size());
  copy.text_bytes = static_cast<std::uint32_t>(text.size());
  chunk.texts.append(prefix).append(text);
  copy.analog = analog;
  if (analog) {
    copy.analog_row = frames.AnalogRow(n);
  } else {
    copy.sensor = frames.SensorRow(n);
    copy.repair = frames.Repair(n);
    copy.charts_as_analog = frames.ChartsAsAnalog(n);
  }
  return (chunk.frames.size() < kChunkFrames && chunk.texts.size() < kChunkTextBytes) || HandOver(false);
}

bool LogFeed::HandOver(bool last) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!last) m_changed.wait(lock, [this] { return m_abandoned || m_waiting.size() < kChunksWaiting; });
  if (m_abandoned) return false;
  if (m_filling && !m_filling->frames.empty()) m_waiting.push_back(std::move(m_filling));
  m_filling.reset();
  m_finished = last;
  m_changed.notify_all();
  return true;
}

void LogFeed::Finish() {
  if (!HandOver(true)) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
  }
}

const Chunk* LogFeed::Next() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_reading) {
    m_reading->frames.clear();
    m_reading->texts.clear();
    m_free.push_back(std::move(m_reading));
  }
  m_changed.wait(lock, [this] { return m_finished || !m_waiting.empty(); });
  if (m_waiting.empty()) return nullptr;
  m_reading = std::move(m_waiting.front());
  m_waiting.pop_front();
  m_changed.notify_all();
  return m_reading.get();
}

void LogFeed::Abandon() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_abandoned = true;
  m_changed.notify_all();
}

// The contents (prefix and frame text) of the merged frames of one
// reception time, as OrderMergedFrames judges duplicates: a content's first
// frame is kept, and so are later ones of its log until another log has had
// it; from then on every frame with it is left out. Frames of one content
// have one prefix and so one time: only the current time's are kept, so the
// memory is that of the contents of one second, however long the logs.
class SameTimeContents {
 public:
  // Whether the next frame in merged order is left out.
  bool LeftOut(std::int64_t time, std::string_view prefix, std::string_view text, std::uint16_t log);

 private:
  struct Content {
    std::uint64_t hash;
    std::size_t at;  // in m_texts: the prefix, then the text
    std::size_t prefix_bytes;
    std::size_t text_bytes;
    std::uint16_t first_log;
    bool other_log;
  };
  // Beyond this many contents of one time they are found by their hash.
  static constexpr std::size_t kLookedThrough = 32;

  std::int64_t m_time = INT64_MIN;
  std::vector<Content> m_contents;
  std::string m_texts;
  std::unordered_multimap<std::uint64_t, std::size_t> m_by_hash;
};

bool SameTimeContents::LeftOut(std::int64_t time, std::string_view prefix, std::string_view text,
                               std::uint16_t log) {
  if (time != m_time || m_contents.empty()) {
    m_time = time;
    m_contents.clear();
    m_texts.clear();
    m_by_hash.clear();
  }
  const std::uint64_t hash =
      std::hash<std::string_view>{}(prefix) * 0x9E3779B97F4A7C15ull ^ std::hash<std::string_view>{}(text);
  const auto same = [&](const Content& c) {
    return c.hash == hash && std::string_view(m_texts).substr(c.at, c.prefix_bytes) == prefix &&
           std::string_view(m_texts).substr(c.at + c.prefix_bytes, c.text_bytes) == text;
  };
  Content* found = nullptr;
  if (m_by_hash.empty()) {
    const auto it = std::find_if(m_contents.begin(), m_contents.end(), same);
    if (it != m_contents.end()) found = &*it;
  } else {
    const auto [first, last] = m_by_hash.equal_range(hash);
    for (auto it = first; it != last && found == nullptr; ++it) {
      if (same(m_contents[it->second])) found = &m_contents[it->second];
    }
  }
  if (found != nullptr) {
    if (!found->other_log && found->first_log == log) return false;
    found->other_log = true;
    return true;
  }
  m_contents.push_back({hash, m_texts.size(), prefix.size(), text.size(), log, false});
  m_texts.append(prefix).append(text);
  if (m_contents.size() == kLookedThrough) {
    for (std::size_t i = 0; i < m_contents.size(); ++i) m_by_hash.emplace(m_contents[i].hash, i);
  } else if (m_contents.size() > kLookedThrough) {
    m_by_hash.emplace(hash, m_contents.size() - 1);
  }
  return false;
}

// A log's place in the merge: the time of its next frame.
struct Head {
  std::int64_t time;
  std::size_t log;
  bool operator>(const Head& other) const { return time != other.time ? time > other.time : log > other.log; }
};

// The logs' threads: each checks its log, then loads it once the gate
// opens; joined (the gate closed, unless it opened) when this goes.
class LogThreads {
 public:
  LogThreads() = default;
  LogThreads(const LogThreads&) = delete;
  LogThreads& operator=(const LogThreads&) = delete;
  ~LogThreads() { Join(); }

  // Starts a thread that runs check, and load once the gate opens (nothing
  // when it is closed for good); false when no thread could be had.
  bool Start(std::function<bool()> check, std::function<void()> load) {
    try {
      m_threads.emplace_back([this, check = std::move(check), load = std::move(load)] {
        const bool passed = check();
        {
          std::unique_lock<std::mutex> lock(m_mutex);
          ++m_checked;
          m_all_passed = m_all_passed && passed;
          m_changed.notify_all();
          m_changed.wait(lock, [this] { return m_open.has_value(); });
          if (!*m_open) return;
        }
        load();
      });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // Whether every thread's check passed, once all are done.
  bool ChecksPassed() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_checked == m_threads.size(); });
    return m_all_passed;
  }
  void Open(bool go) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_open = go;
    m_changed.notify_all();
  }
  void Join() {
    if (!m_open) Open(false);
    for (std::thread& thread : m_threads) thread.join();
    m_threads.clear();
  }

 private:
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_checked = 0;
  bool m_all_passed = true;
  std::optional<bool> m_open;
};

}  // namespace

bool LogInTimeOrder(const std::string& path, bool prefix_mode) {
  // A named pipe is not opened here: its writer would take this open for
  // the reader's and lose what it writes before the load opens it.
  FileStatus before;
  if (!prefix_mode || platform::StatusOfPath(path, true, before) != 0 || before.kind != PathKind::kRegular) return false;
  const int fd = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoBlock);
  if (fd < 0) return false;
  FileStatus info;
  bool in_order = platform::StatusOfOpenFile(fd, info) == 0 && info.kind == PathKind::kRegular;
  try {
    LineReader reader(fd);
    std::string_view line;
    std::int64_t last = INT64_MIN;
    for (bool first = true; in_order && reader.Next(line); first = false) {
      if (first && IsCsvExportHeader(line)) in_order = false;
      const std::optional<std::int64_t> time = ReceptionTime(LinePrefix(line));
      in_order = in_order && time && *time >= last;
      if (time) last = *time;
    }
    in_order = in_order && reader.Error() == 0;
  } catch (const std::bad_alloc&) {
    in_order = false;  // a line too long to hold: the load in memory says so
  }
  platform::CloseFile(fd);
  return in_order;
}

namespace {

// The merge of StreamTelemetryFiles: none when a log is out of order or no
// thread can be had. Throws std::bad_alloc when memory ran out; the threads
// are joined by then.
std::optional<MergeOutcome> Stream(Pass& state, const std::vector<std::string>& paths, const LoadSettings& settings,
                                   const std::vector<bool>& write_reports) {
  const std::size_t count = paths.size();
  OutputPlan plan = settings.plan != nullptr ? *settings.plan : OutputPlan();
  std::vector<LoadSettings> log_settings(count, settings);
  std::vector<std::string> shared_reports(count);
  std::vector<LogFeed> feeds(count);
  std::vector<Pass> passes(count);
  std::vector<LoadOutcome> outcomes(count);
  const unsigned threads_each = std::max<unsigned>(1, DecodingThreads(settings) / static_cast<unsigned>(count));
  std::atomic<bool> abandoned{false};
  LogThreads threads;
  for (const std::string& path : paths) plan.Protect(path, "a log loaded with it (" + path + ")");
  for (std::size_t i = 0; i < count; ++i) {
    LoadSettings& log = log_settings[i];
    log.plan = &plan;
    log.keep_frames = false;
    log.threads = threads_each;
    log.sinks = FrameSinks{&feeds[i]};
    log.write_report = settings.write_report && (i >= write_reports.size() || write_reports[i]);
    if (log.write_report) {
      shared_reports[i] = plan.ClaimReport(ReportPathFor(paths[i]), paths[i], i);
      if (!shared_reports[i].empty()) log.write_report = false;
    }
    // An abandoned merge cancels the loads, which then write no report.
    log.progress = [&abandoned, &settings](const LoadProgress& progress) {
      return !abandoned && (!settings.progress || settings.progress(progress));
    };
    passes[i].Channels = state.Channels;
    const bool started = threads.Start([&, i] { return LogInTimeOrder(paths[i], settings.prefix_mode); },
                                       [&, i] {
                                         outcomes[i] = LoadTelemetryFile(passes[i], paths[i], log_settings[i]);
                                         feeds[i].Finish();
                                       });
    if (!started) return std::nullopt;  // the threads that started leave without a load
  }
  // The order is known before the first frame goes out: the sinks (the
  // archive, the limits' messages, a feed) cannot take frames back, so a
  // log found out of order on the way could not be merged in memory after
  // all. A first pass over each log's prefixes, on the log's thread, costs
  // a read of it from the page cache: a few percent of decoding it.
  if (!threads.ChecksPassed()) return std::nullopt;

  FrameSinks sinks = settings.sinks;
  for (const std::string& path : paths) sinks.Begin(state, LogStart{path, settings.station_day});
  std::vector<FrameSink*> taking(sinks.begin(), sinks.end());
  state.BeginLoad(LeadingNumber(settings.correction_text));
  state.Frames.UseHugePages(false);
  state.LogFileNames = paths;
  threads.Open(true);

  MergeOutcome merge;
  const bool several = count > 1;
  std::uint64_t frames = 0;
  try {
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    std::vector<const Chunk*> chunks(count, nullptr);
    std::vector<std::size_t> next(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      chunks[i] = feeds[i].Next();
      if (chunks[i] != nullptr) heads.push({chunks[i]->frames.front().time, i});
    }
    SameTimeContents contents;
    while (!heads.empty()) {
      const std::size_t log = heads.top().log;
      heads.pop();
      const Chunk& chunk = *chunks[log];
      const CopiedFrame& frame = chunk.frames[next[log]];
      const std::string_view prefix = chunk.Prefix(frame);
      const std::string_view text = chunk.Text(frame);
      const auto index = static_cast<std::uint16_t>(log);
      ++frames;
      if (several && contents.LeftOut(frame.time, prefix, text, index)) {
        ++merge.duplicates;
      } else {
        if (state.Frames.Held() >= kMergedFramesHeld) state.Frames.LetGo();
        if (frame.analog) {
          state.Frames.AppendAnalog(prefix, text, frame.analog_row, index);
        } else {
          state.Frames.AppendSensor(prefix, text, {}, frame.sensor, frame.repair, frame.charts_as_analog, index);
        }
        const std::size_t n = state.Frames.size();
        // A sink that fails takes nothing more; its owner says why.
        std::erase_if(taking, [&](FrameSink* sink) { return !sink->AddMerged(state, n, frame.analog); });
      }
      if (++next[log] == chunk.frames.size()) {
        next[log] = 0;
        chunks[log] = feeds[log].Next();
      }
      if (chunks[log] != nullptr) heads.push({chunks[log]->frames[next[log]].time, log});
    }
  } catch (...) {
    abandoned = true;
    for (LogFeed& feed : feeds) feed.Abandon();
    threads.Join();
    throw std::bad_alloc();
  }
  threads.Join();

  for (std::size_t i = 0; i < count; ++i) {
    LoadOutcome& outcome = outcomes[i];
    if (!shared_reports[i].empty() && outcome.frames_replaced) AddReportClaimed(outcome, paths[i], shared_reports[i]);
    merge.logs.push_back(std::move(outcome));
  }
  merge.frames_replaced = true;
  merge.by_reception_time = several && frames > 0;
  if (several) state.DuplicateFrameCount = merge.duplicates;
  state.ReportPath = merge.logs.front().report_written ? merge.logs.front().report_path : std::string();
  state.ShowLastLine();
  return merge;
}

}  // namespace

std::optional<MergeOutcome> StreamTelemetryFiles(Pass& state, const std::vector<std::string>& paths,
                                                 const LoadSettings& settings,
                                                 const std::vector<bool>& write_reports) noexcept {
  // A report on a descriptor would have the logs' reports mixed.
  if (paths.empty() || paths.size() > kMaxStreamedLogs || settings.report_fd >= 0) return std::nullopt;
  try {
    return Stream(state, paths, settings, write_reports);
  } catch (...) {
    // Only memory can run out here, before the logs were read or while
    // merging them: what the sinks had stays with them.
    return MergeOutOfMemory(state);
  }
}

}  // namespace nevo
