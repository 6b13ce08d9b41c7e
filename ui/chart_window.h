// SPDX-License-Identifier: GPL-3.0-or-later
// View, New Chart Window: a resizable window with its own chart, its own
// channel list (check boxes by group, under the main chart's unit rules),
// its own x axis and zoom. It follows the pass the main window shows
// (loads, reloads, follows) and closes with the main window.
#pragma once

#include <QWidget>
#include <vector>

#include "ui/chart_selection.h"

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace nevo {

class ChannelChart;
class LoadSession;
class MessageBox;
struct LoadReport;

class ChartWindow : public QWidget {
  Q_OBJECT
 public:
  // Charts channels of state, whose loads session runs; main_window owns
  // the window, which closes with it. Refusals are said through messages.
  ChartWindow(const Pass& state, const LoadSession& session, MessageBox& messages, const std::vector<int>& channels,
              QWidget* main_window);

  [[nodiscard]] ChannelChart* Chart() const { return m_chart; }
  [[nodiscard]] const std::vector<int>& Channels() const { return m_selection.Channels(); }
  // Checks or unchecks a channel in the list, as a click would.
  void SetChannelChecked(int channel, bool on);
  void SetAxis(ChartAxis axis);

 private:
  void BuildList();
  void OnItemChanged(QTreeWidgetItem* item);
  void OnLoadFinished(const LoadReport& report, bool keep_view);
  // The chart anew from the store; keep_range keeps the x range in view.
  void Rebuild(bool keep_range);
  void ShowChecks();
  void UpdateTitle();

  const Pass& m_state;
  const LoadSession& m_session;
  MessageBox& m_messages;
  ChartSelection m_selection;
  ChannelChart* m_chart;
  QTreeWidget* m_list;
  QComboBox* m_axis;
  std::vector<QTreeWidgetItem*> m_items;  // one per channel that can be charted
};

}  // namespace nevo
