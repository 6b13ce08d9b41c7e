// SPDX-License-Identifier: GPL-3.0-or-later
// View, Frame Table: the frames as a table (FrameTableModel), filtered by
// kind and reception time, sorted by a click on a column's header, with
// the channel groups' columns shown or hidden. A row chosen says its frame,
// for the window to show; the frame the window shows is chosen here. Copy
// puts the chosen rows on the clipboard as CSV.
#pragma once

#include <QWidget>
#include <cstdint>
#include <ctime>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace nevo {

class FrameTableModel;
struct Pass;

class FrameTableWindow : public QWidget {
  Q_OBJECT
 public:
  // A window of its own that closes with parent; clock: now, where
  // "-7d" in the time filter counts from.
  FrameTableWindow(QWidget* parent, const Pass& pass, std::function<std::time_t()> clock);

  // The store was loaded anew, or grew.
  void Reload();
  void Grew();
  // The frame the main window shows (from 1; 0 for none): its row is chosen.
  void ShowFrame(std::size_t frame);
  // The chosen rows as CSV, header first: what Copy puts on the clipboard.
  [[nodiscard]] QString SelectedCsv() const;

  [[nodiscard]] FrameTableModel& Model() const { return *m_model; }
  [[nodiscard]] QTableView* Table() const { return m_table; }

 signals:
  void FrameChosen(std::uint64_t frame);

 private:
  // The filter's fields into the model; a time that cannot be read is said beside them.
  void ApplyFilter();
  void ShowCount();

  const Pass& m_pass;
  std::function<std::time_t()> m_clock;
  FrameTableModel* m_model;
  QTableView* m_table;
  QComboBox* m_kinds;
  QLineEdit* m_from;
  QLineEdit* m_to;
  QLabel* m_count;
  bool m_choosing = false;  // the window's own choice of a row: said to nobody
  bool m_sized = false;     // the columns have their widths
};

}  // namespace nevo
