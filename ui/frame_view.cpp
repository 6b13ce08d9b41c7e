// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_view.h"

#include <QLineEdit>
#include <cmath>

#include "ui/sun_sensor_picture.h"
#include "telemetry/value_text.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// The value boxes are narrow: a long value gets a smaller font rather than lose digits.
void SetText(QLineEdit* box, const std::string& text, bool bold = false) {
  SetFittingText(box, QString::fromStdString(text), 8, bold);
}

// A frame text can be any line of any file; the box shows its start.
constexpr std::size_t kFrameTextShown = 4096;

}  // namespace

void ShowFrame(const FrameViewControls& view, const FrameRecord& frame) {
  for (int c = 0; c < kSunSensorCount; ++c) SetText(view.values[c], ChannelValueText(c, frame.Values[c]));

  std::array<BgrColor, kSunSensorCount> colors{};
  for (int c = 0; c < kSunSensorCount; ++c) colors[c] = SunSensorColor(frame.Values[c]);
  // Each face shows the sensor named after it: channel 0 is +Z, 1 +X, 2 +Y.
  view.picture->DrawSunSensors(colors[1], colors[2], colors[0], colors[3], colors[4], colors[5]);

  for (int c = kSunSensorCount; c < kChannelCount; ++c) SetText(view.values[c], ChannelValueText(c, frame.Values[c]));
  SetText(view.time_stamp, FormatTimeStamp(std::llround(frame.TimeStamp)), true);
  view.frame_text->setText(FromLogText(frame.FrameText.substr(0, kFrameTextShown)));
  view.frame_text->setCursorPosition(0);
}

void ClearFrameView(const FrameViewControls& view) {
  for (QLineEdit* box : view.values) box->clear();
  view.time_stamp->clear();
  view.frame_text->clear();
  view.picture->Clear();
}

}  // namespace nevo
