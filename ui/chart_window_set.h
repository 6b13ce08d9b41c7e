// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's chart windows: opened by View, New Chart Window or,
// at the start, as the last run left them; each marks the frame shown and
// shows a clicked point's frame, the linked ones follow each other's zoom
// and pan along x, and all are remembered and closed when the main window
// closes.
#pragma once

#include "telemetry/limits/channel_limits.h"

#include <cstddef>
#include <vector>

#include "chart/chart_data.h"
#include "telemetry/limits/channel_limits.h"

class QSettings;
class QWidget;

namespace nevo {

class ChartWindow;
class FrameNavigation;
class ImageActions;
class LoadSession;
class MessageBox;
struct Pass;

class ChartWindowSet {
 public:
  // What the windows show and are tied to; everything outlives this.
  struct Ties {
    const Pass& pass;
    const LoadSession& session;
    MessageBox& messages;
    ImageActions& images;  // the context menu of the main chart
    FrameNavigation& navigation;
    QSettings& settings;  // where the windows are remembered
  };

  // The windows belong to main_window and close with it.
  ChartWindowSet(QWidget* main_window, const Ties& ties) : m_main(main_window), m_ties(ties) {}

  // A new window of channels (channel 0 when none) over frame numbers, shown.
  ChartWindow* New(const std::vector<int>& channels);
  // The windows of the last run, open again.
  void Restore();
  // Keeps the windows open now for the next start, then closes them.
  void RememberAndClose();
  // The frame the main window shows (counted from 1; 0 for none): every
  // window marks it.
  void ShowFrame(std::size_t frame) const;
  // The limits every window draws, now and when opened later.
  void SetLimits(const Limits& limits);
  // The windows open now, in the order they were opened.
  [[nodiscard]] std::vector<ChartWindow*> Open() const;

 private:
  // A window of channels on axis, not yet shown.
  ChartWindow* Make(const std::vector<int>& channels, ChartAxis axis);
  // The x range first to last on axis, shown by every linked window but
  // from on that axis: windows on another axis keep theirs.
  void FollowLinked(const ChartWindow* from, ChartAxis axis, double first, double last) const;
  // A window that joins the linked ones takes their x range.
  void JoinLinked(ChartWindow* window) const;

  QWidget* m_main;
  Ties m_ties;
  Limits m_limits{};
};

}  // namespace nevo
