// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart is asked to show: the chosen channels, in the order they
// were chosen, and what its x axis shows. Decides what may be added and
// builds the series from a load; the window shows them.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "telemetry/channel_table.h"
#include "chart/chart_data.h"
#include "telemetry/pass.h"

namespace nevo {

class ChartSelection {
 public:
  // A plain click: this channel alone.
  void Select(int channel);
  // A Ctrl+click: adds or removes the channel. Refuses (and says why) a
  // third unit, and the removal of the last channel.
  [[nodiscard]] std::optional<QString> Toggle(const ChannelTable& channels, int channel);
  [[nodiscard]] const std::vector<int>& Channels() const { return m_channels; }
  [[nodiscard]] bool Contains(int channel) const;

  // The axis asked for; on-board time is shown only while every channel is
  // a sensor channel, and frame numbers stand in otherwise.
  void SetAxis(ChartAxis axis) { m_axis = axis; }
  [[nodiscard]] ChartAxis AskedAxis() const { return m_axis; }
  [[nodiscard]] ChartAxis ShownAxis() const;
  [[nodiscard]] bool OnBoardTimePossible() const;

  // Where the reception times come from: by default a table of this
  // selection's own; a window gives its load's shared table
  // (LoadSession::ReceptionTimes), which its load keeps up to date.
  void ShareReceptionTimes(std::function<const std::vector<double>&()> times) { m_shared_times = std::move(times); }

  // A new load: reception times are read again when next needed, and every
  // series is built anew.
  void NewLoad() {
    m_reception_times.reset();
    m_stale = true;
  }
  // The series of the chosen channels, into series (whose memory is used
  // again); a series that is there already for the same channel and axis,
  // from the same load, is kept as it is.
  void BuildSeries(const FrameStore& frames, std::vector<ChartSeries>& series);
  // What the plot says when the series have no point.
  [[nodiscard]] QString EmptyText(const Pass& state, const std::vector<ChartSeries>& series) const;
  // Where frame n stands on the shown axis; none where it has no place there.
  [[nodiscard]] std::optional<double> MarkerX(const FrameStore& frames, std::size_t n);

 private:
  const std::vector<double>& ReceptionTimesOf(const FrameStore& frames);

  std::vector<int> m_channels;
  ChartAxis m_axis = ChartAxis::kFrameNumber;
  std::optional<std::vector<double>> m_reception_times;
  std::function<const std::vector<double>&()> m_shared_times;
  bool m_stale = true;
};

}  // namespace nevo
