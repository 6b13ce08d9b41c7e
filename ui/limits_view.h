// SPDX-License-Identifier: GPL-3.0-or-later
// Where the limits in use show: the value boxes of the frame shown, the
// charts (main and chart windows), the Alarms list and Info's counts. While
// a log grows (followed, or received live), a new red violation is also
// said on the desktop, once per channel until that violation clears.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "telemetry/limits/channel_limits.h"

namespace nevo {

class AlarmsModel;
class AlarmsPanel;
class ChannelPanel;
struct Pass;

class LimitsView : public QObject {
  Q_OBJECT
 public:
  // notify(title, text) says something on the desktop.
  LimitsView(QWidget* window, const Pass& pass, ChannelPanel& panel,
             std::function<void(const QString&, const QString&)> notify);

  // New limits, or a new load: everything is looked at again.
  void Apply(const Limits& limits);
  void Reload() { Apply(m_limits); }
  // Frames were added to the log shown.
  void Grew();
  // The frame shown (from 1; 0 for none): its value boxes against the limits.
  void ShowFrame(std::size_t frame);

  [[nodiscard]] AlarmsPanel& Panel() const { return *m_panel; }
  [[nodiscard]] AlarmsModel& Model() const { return *m_model; }
  // Violations begun, by channel.
  [[nodiscard]] std::array<std::uint64_t, kChannelCount> Onsets() const;

 signals:
  void FrameChosen(std::uint64_t frame);

 private:
  const Pass& m_pass;
  ChannelPanel& m_channels;
  std::function<void(const QString&, const QString&)> m_notify;
  Limits m_limits{};
  AlarmsModel* m_model;
  AlarmsPanel* m_panel;
  std::size_t m_shown = 0;
  // Channels whose red violation was said on the desktop and has not cleared.
  std::array<bool, kChannelCount> m_told{};
};

}  // namespace nevo
