// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_window_memory.h"

#include <QSettings>
#include <QVariantList>
#include <algorithm>

#include "telemetry/channel_table.h"

namespace nevo {

namespace {

// The settings array the windows are kept under.
const QString kGroup = QStringLiteral("chartWindows");
// The channels a chart can show: all but the telemetry interval.
constexpr int kChartedChannels = kChannelCount - 1;

}  // namespace

void ChartWindowMemory::Save(const std::vector<ChartWindowState>& windows) {
  // Removing the group first drops entries of an earlier, longer list: 5 windows kept before and 2
  // now leave just 2.
  m_settings.remove(kGroup);
  // Capped as the loop is, so the array size matches its entries: 20 windows keep the first 16.
  m_settings.beginWriteArray(kGroup, static_cast<int>(std::min<std::size_t>(windows.size(), kMostWindows)));
  for (int i = 0; i < static_cast<int>(windows.size()) && i < kMostWindows; ++i) {
    const ChartWindowState& window = windows[static_cast<std::size_t>(i)];
    m_settings.setArrayIndex(i);
    QVariantList channels;
    for (const int c : window.channels) channels << c;
    m_settings.setValue(QStringLiteral("channels"), channels);
    m_settings.setValue(QStringLiteral("axis"), static_cast<int>(window.axis));
    m_settings.setValue(QStringLiteral("linkX"), window.linked);
    m_settings.setValue(QStringLiteral("geometry"), window.geometry);
  }
  m_settings.endArray();
}

std::vector<ChartWindowState> ChartWindowMemory::Load() const {
  std::vector<ChartWindowState> windows;
  // A larger count in the settings is read only up to kMostWindows.
  const int count = std::min(m_settings.beginReadArray(kGroup), kMostWindows);
  for (int i = 0; i < count; ++i) {
    m_settings.setArrayIndex(i);
    ChartWindowState window;
    for (const QVariant& value : m_settings.value(QStringLiteral("channels")).toList()) {
      bool number = false;
      const int c = value.toInt(&number);
      // Non-numbers, channels out of range and repeats are dropped, keeping the first order: [3,
      // 3, 99] gives [3].
      if (number && c >= 0 && c < kChartedChannels &&
          std::find(window.channels.begin(), window.channels.end(), c) == window.channels.end()) {
        window.channels.push_back(c);
      }
    }
    const int axis = m_settings.value(QStringLiteral("axis"), 0).toInt();
    // An axis number outside the enum falls back to frame numbers.
    window.axis = axis >= 0 && axis <= static_cast<int>(ChartAxis::kOnBoardTime) ? static_cast<ChartAxis>(axis)
                                                                                  : ChartAxis::kFrameNumber;
    window.linked = m_settings.value(QStringLiteral("linkX"), false).toBool();
    window.geometry = m_settings.value(QStringLiteral("geometry")).toByteArray();
    // A window left with no channel is not restored.
    if (!window.channels.empty()) windows.push_back(std::move(window));
  }
  m_settings.endArray();
  return windows;
}

}  // namespace nevo
