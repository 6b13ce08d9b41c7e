// SPDX-License-Identifier: GPL-3.0-or-later
// The frame view: one frame's 21 values, time stamp, text and sun-sensor picture.
#pragma once

#include <array>

#include "telemetry/channel_table.h"

class QLineEdit;

namespace nevo {

class SunSensorPicture;

// The main window's controls that show a frame.
struct FrameViewControls {
  std::array<QLineEdit*, kChannelCount> values{};  // Text1(0..20)
  QLineEdit* time_stamp = nullptr;                  // Text3(0)
  QLineEdit* frame_text = nullptr;                  // Text4
  SunSensorPicture* picture = nullptr;              // Picture1
};

// Writes every box for every frame, whatever its kind.
void ShowFrame(const FrameViewControls& view, const FrameRecord& frame);
// Empties the boxes and the picture, as when no frame is there to show.
void ClearFrameView(const FrameViewControls& view);

}  // namespace nevo
