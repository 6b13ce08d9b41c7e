// SPDX-License-Identifier: GPL-3.0-or-later
// The chart windows open when the main window closed, kept in the window's
// settings so that they open again at the next start: each one's channels,
// x-axis choice, "Link x axes" and place on the screen. Nothing of a log's data is kept.
#pragma once

#include <QByteArray>
#include <vector>

#include "chart/chart_data.h"

class QSettings;

namespace nevo {

struct ChartWindowState {
  std::vector<int> channels;  // in the order they were chosen
  ChartAxis axis = ChartAxis::kFrameNumber;
  bool linked = false;  // "Link x axes"
  QByteArray geometry;  // as QWidget::saveGeometry gives it
};

class ChartWindowMemory {
 public:
  // At most this many windows come back; more were hardly meant.
  static constexpr int kMostWindows = 16;

  // settings outlives this.
  explicit ChartWindowMemory(QSettings& settings) : m_settings(settings) {}

  // Replaces what was kept with windows (none: no window opens next time).
  void Save(const std::vector<ChartWindowState>& windows);
  // What was kept, without what the settings hold that no window could
  // show (a channel out of range, an unknown axis, a window of no channel).
  [[nodiscard]] std::vector<ChartWindowState> Load() const;

 private:
  QSettings& m_settings;
};

}  // namespace nevo
