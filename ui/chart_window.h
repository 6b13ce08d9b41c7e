// SPDX-License-Identifier: GPL-3.0-or-later
// View, New Chart Window: a resizable window with its own chart, its own
// channel list (check boxes by group, under the main chart's unit rules),
// its own x axis and zoom. It follows the pass the main window shows
// (loads, reloads, follows), marks the frame the main window shows, and
// closes with the main window. Its "Link x axes" check ties its x range to
// the other linked windows'.
#pragma once

#include <QList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/chart_presenter.h"
#include "ui/chart_selection.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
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
  // The axis asked for (the chart shows frame numbers where it cannot show it).
  [[nodiscard]] ChartAxis AskedAxis() const { return m_selection.AskedAxis(); }
  // The frame the main window shows (counted from 1; 0 for none): the
  // chart marks it as the main chart does.
  void ShowFrame(std::size_t frame);
  // The caption the chart's picture carries: its channels.
  [[nodiscard]] QString Caption() const;
  // The x-axis choices, for the chart's context menu.
  [[nodiscard]] QList<QAction*> AxisActions() const { return m_axis_actions; }
  // Why the last tick in the channel list was not taken, said under the
  // list; empty when it was.
  [[nodiscard]] QString Refusal() const;
  // A passing note (an export written), said under the list a while.
  void ShowNote(const QString& note);
  [[nodiscard]] QString Note() const;
  // Whether "Link x axes" is ticked: the window then says each zoom or pan
  // along x by LinkedRangeMoved, and follows those of the others.
  void SetLinked(bool linked);
  [[nodiscard]] bool Linked() const;

 signals:
  // A click on a point of the chart asks for its frame.
  void FrameClicked(std::uint64_t frame);
  // While linked: the user moved the chart's x range, on axis, to first
  // to last.
  void LinkedRangeMoved(ChartAxis axis, double first, double last);
  // "Link x axes" was ticked (by the user or SetLinked).
  void LinkJoined();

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
  QLabel* m_refusal;  // a refused tick, said in place rather than in a box
  QLabel* m_note;     // a passing note: this window's status line
  QTimer* m_note_timer;
  QCheckBox* m_link;
  ChartPresenter m_view;  // m_chart shows m_selection
  std::vector<QTreeWidgetItem*> m_items;  // one per channel that can be charted
  QList<QAction*> m_axis_actions;  // the same choices as m_axis
};

}  // namespace nevo
