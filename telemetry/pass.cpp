// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/pass.h"

#include "telemetry/frame_decoder.h"
#include "telemetry/value_text.h"

namespace nevo {

// Counts frames for a pass, resets it for a load and rebuilds the last line read. The counts stay
// empty until BeginLoad first runs. BeginLoad clears everything a previous load left and gives the
// store its correction. ShowLastLine recovers the last frame's text as read, undoing its repair.
std::optional<std::uint64_t> Pass::FrameCount() const {
  if (!m_started) return std::nullopt;
  return Frames.size();
}

std::optional<std::uint64_t> Pass::SensorFrameCount() const {
  if (!m_started) return std::nullopt;
  // Sensor frames are all frames that are not analog.
  return Frames.size() - Frames.AnalogCount();
}

void Pass::BeginLoad(double correction) {
  m_started = true;
  Frames.Clear();
  LogFileNames.clear();
  DuplicateFrameCount = 0;
  ReportPath.clear();
  CurrentLine.clear();
  Correction = correction;
  Frames.SetCorrection(correction);
  NoteText =
      "It appears that the upper four bits of the ADC is not working. My correction factor for "
      "analog values is " +
      FormatShortest(correction) + ". Sensor 1 can supply wrong data.";
}

void Pass::ShowLastLine() {
  CurrentLine.clear();
  const std::size_t n = Frames.size();
  if (n == 0 || Frames.Held() == 0) return;  // a store that let go of its last frame
  std::string scratch;
  // UnrepairedText may build the text in scratch; CurrentLine copies it before scratch goes.
  CurrentLine.assign(UnrepairedText(Frames.FrameText(n), Frames.Repair(n), scratch));
}

}  // namespace nevo
