// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of a regular file's lines on several threads: the file is read in
// blocks, each block's lines are decoded (and their report blocks written
// into memory) on whichever thread is free, and the blocks are joined in
// order, so that frames, counts, sinks and report are exactly those of one
// thread reading the file line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "telemetry/ingest.h"
#include "telemetry/line_source.h"
#include "telemetry/pass.h"
#include "telemetry/outputs/telemetry_report.h"

namespace nevo {

struct ParallelDecodeSettings {
  // The bytes of a block; a block's lines are those that start in it.
  std::size_t block_bytes = 4 << 20;
  // A block's bytes are read this many at a time into a buffer that stays
  // in the processor's cache.
  std::size_t read_bytes = 128 << 10;
  // A longer line throws std::bad_alloc, as LineReader has it; 0: no limit.
  std::size_t max_line_bytes = 0;
  // Whether the pass's store keeps the frames. Without, each block's frames
  // are decoded into a store of the block's own, handed to the sinks (and
  // written to the report) when the block is joined, and then let go of:
  // the memory is that of the blocks on their way, whatever the log's size,
  // and the pass's store is left as it was.
  bool keep_frames = true;
  // Whether only the lines' counts are wanted: no frame is kept, written or
  // handed on (no report, no sink), so each line is judged and no frame is
  // stored at all.
  bool count_only = false;
};

// What a parallel decode did. The lines of the blocks joined are in the
// pass (when it keeps them), counted by the ingest step and handed to its
// sinks.
struct ParallelDecodeOutcome {
  bool started = false;        // false: no thread could be had, nothing was done
  int read_error = 0;          // errno of a failed read: the lines after it are not decoded
  bool stopped = false;        // after_block said to stop
  bool out_of_memory = false;  // the store could not grow; lines_read says how far it got
  std::uint64_t lines_read = 0;
  bool report_failed = false;  // the report failed on the way (report->Error())
  std::uint64_t report_failed_after = 0;  // lines joined when it did
  // Where reading goes on: after the last line decoded.
  ResumePoint resume;
  std::uint64_t bytes_read = 0;
};

// Threads that decode logs into one pass's store, started with the first
// log and kept for the next (the logs of a merge), each going on in the
// blocks of the store it began.
class BlockDecoder {
 public:
  BlockDecoder(Pass& pass, unsigned threads);
  ~BlockDecoder();
  BlockDecoder(const BlockDecoder&) = delete;
  BlockDecoder& operator=(const BlockDecoder&) = delete;

  // Decodes the lines of fd (a regular file read with pread, whatever its
  // offset) that start before its byte file_bytes, into the pass, as
  // ingest decodes them; report, when not null, gets their blocks. After
  // each block is joined, after_block(bytes of the file read so far) is
  // asked whether to go on. The store takes no other frames meanwhile.
  [[nodiscard]] ParallelDecodeOutcome Decode(int fd, std::uint64_t file_bytes, Ingest& ingest,
                                             TelemetryReport* report, const ParallelDecodeSettings& settings,
                                             const std::function<bool(std::uint64_t)>& after_block);

 private:
  class Pool;
  std::unique_ptr<Pool> m_pool;
};

}  // namespace nevo
