// SPDX-License-Identifier: GPL-3.0-or-later
// View, Alarms: a window with the Alarms list (AlarmsModel), each onset and
// clear of a limit violation with its frame, time and value. A click on a
// row says its frame, for the window to show.
#pragma once

#include <QWidget>
#include <cstdint>

class QLabel;
class QTableView;

namespace nevo {

class AlarmsModel;

class AlarmsPanel : public QWidget {
  Q_OBJECT
 public:
  // A window of its own that closes with parent.
  AlarmsPanel(QWidget* parent, AlarmsModel& model);

  // Says what the list stands for: "No limits are set." while there are none.
  void ShowLimitsSet(bool set);
  [[nodiscard]] QTableView* List() const { return m_list; }

 signals:
  void FrameChosen(std::uint64_t frame);

 private:
  AlarmsModel& m_model;
  QTableView* m_list;
  QLabel* m_note;
};

}  // namespace nevo
