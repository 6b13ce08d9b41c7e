// SPDX-License-Identifier: GPL-3.0-or-later
// Where decoded frames go besides the store: the report, a CSV file or
// feed, a window, an archive. A sink learns the moments of a run in this
// order: a log begins, its frames are added one by one (or, for a log
// followed or merged, loaded as a whole; or, for logs merged as they are
// decoded, added one by one in merged order), perhaps loaded anew, and the
// run ends. Every moment but Add has a default (AddMerged's is Add, the
// others do nothing), so a sink states only the moments it needs.
#pragma once

#include <cstddef>
#include <string_view>

namespace nevo {

struct Pass;

// A log whose frames come next.
struct LogStart {
  std::string_view path;     // as the user named it; "-" for standard input
  bool station_day = false;  // the station log of one UTC day, written by live reception
};

// Why a sink was handed all of a log's frames at once.
enum class WholeLoad {
  kFollowing,  // following a log began with the frames it held
  kRewritten,  // the followed log shrank or was rewritten in place: loaded anew
  kMerged,     // several logs, ordered into one sequence
};

// How a run ended.
enum class RunEnd {
  kDone,     // every log was read to its end
  kStopped,  // the user stopped it (a signal, the window's Stop)
  kFailed,   // it could not go on; its owner says why
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // The frames of log come next. False when the sink failed.
  virtual bool Begin(const Pass& /*pass*/, const LogStart& /*log*/) { return true; }
  // Frame n of the pass was just decoded. False when the sink failed: it
  // then takes nothing more, and its owner says why.
  virtual bool Add(const Pass& pass, std::size_t n, bool analog) = 0;
  // Frame n of the pass is the next frame of several logs merged as they
  // are decoded (the pass then holds no log's frames as a whole): as Add,
  // but the frame's log is pass.LogFileNames[pass.Frames.LogIndex(n)], n is
  // its place in the merged sequence, and its line is not known.
  virtual bool AddMerged(const Pass& pass, std::size_t n, bool analog) { return Add(pass, n, analog); }
  // The pass now holds all of the log's frames (why says why), and none of
  // them was handed to Add. False when the sink failed.
  virtual bool Loaded(const Pass& /*pass*/, WholeLoad /*why*/) { return true; }
  // Nothing more comes.
  virtual void End(RunEnd /*how*/) {}
};

}  // namespace nevo
