// SPDX-License-Identifier: GPL-3.0-or-later
// A receiving station's logs fed into the archive. The station log stays
// the journal: each log is read from the read point the archive keeps for
// it to its last whole line, and its frames are added as receptions with
// the new read point in the same transaction. An archive that was out of
// reach (a server down, a file locked) catches up from the log once it is
// back, and nothing is added twice.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "telemetry/archive/archive.h"
#include "telemetry/problem.h"

namespace nevo {

class JournalFeed {
 public:
  // The most receptions one transaction adds.
  static constexpr std::size_t kBatch = 20000;
  // The most senders noted and not yet fed; older ones are forgotten.
  static constexpr std::size_t kMaxNoted = 100000;

  // station: the receiving station's call (empty when none is given);
  // origin: how its logs' frames were heard; correction: what analog
  // readings get, as in the station's reports.
  JournalFeed(Archive& archive, std::string station, ReceptionOrigin origin, double correction)
      : m_archive(archive), m_station(std::move(station)), m_origin(origin), m_correction(correction) {}

  // Notes who sent the frame heard at when with line (without prefix): its
  // reception then keeps the packet's source and path. Frames not noted
  // (added to the log before this session) have neither.
  void NoteSender(std::time_t when, std::string_view line, std::string_view source, std::string_view path);

  // Adds what the log at path holds past its read point (from its start
  // when the log is now shorter than that: another file took its name).
  // The log stays open: when another file takes its name (the log renamed,
  // removed or replaced), what the first one got since is added before the
  // new one is read from its start. The problem when the log cannot be read
  // or the archive refused a batch; the batches before stand, and the next
  // call goes on from there.
  [[nodiscard]] std::optional<Problem> Feed(const std::string& path);

  // Opens the log at path now, without reading it, so that what it gets is
  // fed even when it loses its name before the next Feed (the log removed
  // at once). A log open before that still lags keeps its place.
  void Hold(const std::string& path);

  // The logs of this station whose read points lag behind them and that
  // accept(path) allows (the archive may be shared: only the station's own
  // logs are ever read), each fed; the first problem, if any.
  [[nodiscard]] std::optional<Problem> CatchUp(const std::function<bool(const std::string& path)>& accept);

  [[nodiscard]] const ArchiveAdded& Added() const { return m_added; }
  // Receptions offered again and found in the archive already.
  [[nodiscard]] std::uint64_t AlreadyThere() const { return m_offered - m_added.receptions; }
  // Lines without a reception time, or not wholly a frame (a line torn
  // by a power cut): not added.
  [[nodiscard]] std::uint64_t Skipped() const { return m_skipped; }

  ~JournalFeed();
  JournalFeed(const JournalFeed&) = delete;
  JournalFeed& operator=(const JournalFeed&) = delete;

 private:
  struct Sender {
    std::string source;
    std::string path;
  };
  // The read point of the log at path (absolute), from the archive once.
  std::optional<Problem> PointOf(const std::string& path, std::uint64_t& offset);
  // Adds what the open log holds past its read point.
  std::optional<Problem> FeedOpenLog();
  // Opens the log at path (absolute) as the open log; given names it in
  // messages. The problem when it is there and cannot be read.
  std::optional<Problem> OpenLogAt(const std::string& path, const std::string& given);
  // The problem of a log that cannot be read.
  [[nodiscard]] Problem Unreadable(int error) const;

  // The log fed last, open, and which file it is.
  struct OpenLog {
    std::string path;
    int fd = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  OpenLog m_open;

  Archive& m_archive;
  std::string m_station;
  ReceptionOrigin m_origin;
  double m_correction;
  std::map<std::string, std::uint64_t> m_points;  // by the log's absolute path
  bool m_points_read = false;
  // Senders by moment and frame text.
  std::map<std::pair<std::int64_t, std::string>, Sender> m_noted;
  ArchiveAdded m_added;
  std::uint64_t m_offered = 0;
  std::uint64_t m_skipped = 0;
};

}  // namespace nevo
