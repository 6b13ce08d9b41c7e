// SPDX-License-Identifier: GPL-3.0-or-later
// How a chart shows its selection, the same for the main chart and every
// chart window: the chosen channels' series built from the store (their
// memory used again), what the plot says when they have no point, the
// axis shown, and the marker at the frame the window shows.
#pragma once

#include <cstddef>

#include "ui/chart_selection.h"

namespace nevo {

class ChannelChart;

class ChartPresenter {
 public:
  // Charts selection's channels of pass on chart; all three outlive this.
  ChartPresenter(const Pass& pass, ChartSelection& selection, ChannelChart& chart)
      : m_pass(pass), m_selection(selection), m_chart(chart) {}

  // Marks frame n (counted from 1; 0 or a frame the store does not hold:
  // no mark), now and after each refresh.
  void Mark(std::size_t frame);
  // The chart anew from the store; keep_range keeps the x range in view.
  // The selection's series of the same load are kept as they are.
  void Refresh(bool keep_range);

 private:
  void ShowMark();

  const Pass& m_pass;
  ChartSelection& m_selection;  // its reception times are read when first needed
  ChannelChart& m_chart;
  std::size_t m_frame = 0;  // the frame marked
};

}  // namespace nevo
