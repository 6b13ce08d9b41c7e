// SPDX-License-Identifier: GPL-3.0-or-later
// One pass as the decoder loaded it: the frames, the logs they came from,
// the correction they were decoded with and the report that was written.
// The windows and the command line read it; only a load changes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/frame_store.h"

namespace nevo {

struct Pass {
  ChannelTable Channels;
  FrameStore Frames;
  // The logs whose frames are shown: one, or several shown as one sequence.
  std::vector<std::string> LogFileNames;
  // Frames of several logs left out because another log has them too.
  std::uint64_t DuplicateFrameCount = 0;
  std::string ReportPath;  // empty when the last load wrote no report
  std::string CurrentLine;
  double Correction = 0;
  std::string NoteText;

  // Counts of the frames in the store. No value until the first load
  // starts: it counts as 0 and shows as empty text.
  [[nodiscard]] std::optional<std::uint64_t> FrameCount() const;
  [[nodiscard]] std::optional<std::uint64_t> SensorFrameCount() const;
  [[nodiscard]] std::uint64_t AnalogFrameCount() const { return Frames.AnalogCount(); }

  // A load starts replacing the frames: everything of the last load goes,
  // in this one place, and the analog readings get correction.
  void BeginLoad(double correction);
  // Sets CurrentLine to the last frame's line as it was read, after its
  // prefix; empty when there are no frames, or the store let go of the last.
  void ShowLastLine();

 private:
  bool m_started = false;
};

}  // namespace nevo
