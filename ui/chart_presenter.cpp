// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_presenter.h"

#include "ui/channel_chart.h"

namespace nevo {

void ChartPresenter::Mark(std::size_t frame) {
  m_frame = frame;
  ShowMark();
}

void ChartPresenter::Refresh(bool keep_range) {
  // The chart's current series are taken out so BuildSeries can reuse their memory; SetSeries
  // hands the rebuilt ones back.
  std::vector<ChartSeries> series = m_chart.TakeSeries();
  m_selection.BuildSeries(m_pass.Frames, series);
  m_chart.SetEmptyText(m_selection.EmptyText(m_pass, series));
  m_chart.SetSeries(std::move(series), m_pass.Channels, m_selection.ShownAxis(), keep_range);
  // After SetSeries, because the marker's x depends on the axis now shown.
  ShowMark();
}

void ChartPresenter::ShowMark() {
  // A frame of 0 or beyond the store's size gives no value, which clears the marker.
  m_chart.SetMarker(m_frame >= 1 && m_frame <= m_pass.Frames.size() ? m_selection.MarkerX(m_pass.Frames, m_frame)
                                                                    : std::nullopt);
}

}  // namespace nevo
