// SPDX-License-Identifier: GPL-3.0-or-later
// An archive of receptions, whatever engine keeps it: the station's own
// SQLite file or a team's PostgreSQL database, with one schema. Every
// reception is added once (by frame, receiving station and moment), in
// transactions that add a whole batch or nothing, so a killed import
// leaves the archive as its last batch left it and a second run completes
// it; two writers at once add everything once. Nothing a user or a packet
// supplied is ever part of a statement's text: it goes in as a parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry/archive/reception.h"
#include "telemetry/channel_table.h"
#include "telemetry/problem.h"

namespace nevo {

// What a batch added: receptions not there before, and frames among them
// not heard before.
struct ArchiveAdded {
  std::uint64_t receptions = 0;
  std::uint64_t frames = 0;
};

// How far a receiving station's journal (its station log) has been added:
// the bytes of whole lines from its start. Kept in the archive with the
// batch that reached it, so that a feed that stopped goes on from there.
struct ReadPoint {
  std::string station;
  std::string log;
  std::uint64_t offset = 0;
};

// Which frames a read returns. A bound that is absent is open.
struct ArchiveRange {
  std::optional<std::int64_t> from;  // first heard at or after, seconds since 1970 (UTC)
  std::optional<std::int64_t> to;    // and at or before
  // Frames with a reception from one of these packet sources, or by one of
  // these receiving stations; empty: any.
  std::vector<std::string> sources;
  std::vector<std::string> stations;
  // Only frames added after the frame of this id: what a reader following
  // the archive has not seen yet. Writers take turns, so ids are given in
  // the order their batches are committed.
  std::int64_t after_id = 0;
  // Whether each frame's receptions are counted (ArchivedFrame::receptions
  // and stations): a look at each frame's receptions, which a reader that
  // only needs the frames (the window) leaves out.
  bool counts = true;
};

// A frame as the archive keeps it, once however often it was heard.
struct ArchivedFrame {
  std::int64_t id = 0;           // grows with each frame added
  std::int64_t first_heard = 0;  // the earliest of its receptions
  std::string text;              // as heard, without prefix
  bool analog = false;
  // With ArchiveRange::counts: how often it was heard, and 1 when by one
  // receiving station in one way (origin), 2 when by more.
  std::uint32_t receptions = 0;
  std::uint32_t stations = 0;
};

class Archive {
 public:
  virtual ~Archive() = default;

  // Adds the receptions in one transaction: all of them, or, with the
  // problem (kArchiveNotWritten) returned, none. A reception of a frame
  // whose text was heard within kSameFrameSeconds joins that frame. With
  // point, the journal's read point moves there in the same transaction.
  [[nodiscard]] virtual std::optional<Problem> Add(std::span<const Reception> receptions, ArchiveAdded& added,
                                                   const ReadPoint* point = nullptr) = 0;

  // The read points of every journal of station (a call; empty for the
  // station without a call), or the problem when the archive cannot be read.
  [[nodiscard]] virtual std::optional<Problem> ReadPoints(const std::string& station,
                                                          std::vector<ReadPoint>& points) = 0;

  // Hands each frame of range to each in order of first reception (then of
  // id) until each returns false. The problem when the archive cannot be
  // read; frames handed before it stand.
  [[nodiscard]] virtual std::optional<Problem> Read(const ArchiveRange& range,
                                                    const std::function<bool(const ArchivedFrame&)>& each) = 0;

  // The receptions of the frame id, in order of their time, with text and
  // values left empty.
  [[nodiscard]] virtual std::optional<Problem> ReceptionsOf(std::int64_t id, std::vector<Reception>& receptions) = 0;

  // The calls of the receiving stations the archive knows, in order.
  [[nodiscard]] virtual std::optional<Problem> Stations(std::vector<std::string>& calls) = 0;

  // Whether another connection may have added to the archive since the last
  // call: cheap enough to ask a few times a second.
  [[nodiscard]] virtual bool Changed() = 0;

  [[nodiscard]] virtual std::uint64_t Frames() = 0;
  [[nodiscard]] virtual std::uint64_t Receptions() = 0;

  // The archive as messages name it: the file, or the server and database
  // without any password.
  [[nodiscard]] virtual const std::string& Where() const = 0;
};

}  // namespace nevo
