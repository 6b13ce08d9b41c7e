// SPDX-License-Identifier: GPL-3.0-or-later
// File, Open Archive...: which archive (the station's own, another file or
// a database server), which frames by the time they were first heard (the
// last 24 hours, 7 or 30 days, everything, or between two moments in UTC)
// and heard by which receiving stations (all to start with, listed from
// the archive chosen).
#pragma once

#include <QDialog>
#include <optional>

#include "ui/archive_choice.h"
#include "ui/archive_dialogs.h"

class QButtonGroup;
class QDateTimeEdit;
class QLabel;
class QListWidget;

namespace nevo {

class ArchiveTargetBox;
class FileDialog;

class OpenArchiveDialog : public QDialog {
  Q_OBJECT
 public:
  // Starts from last; stations lists the stations of the archive chosen.
  OpenArchiveDialog(QWidget* parent, FileDialog& files, const ArchiveChoice& last, StationLister stations);

  // The choice as the fields hold it; none, with why, when a field is wrong.
  [[nodiscard]] std::optional<ArchiveChoice> Choice(QString& why) const;

 protected:
  void accept() override;

 private:
  // Lists the stations of the archive now chosen, each included.
  void ListStations();
  void ShowSpan();

  StationLister m_lister;
  ArchiveTargetBox* m_target;
  QButtonGroup* m_spans;
  QDateTimeEdit* m_from;
  QDateTimeEdit* m_to;
  QListWidget* m_stations;
  QLabel* m_stations_note;
  QLabel* m_problem;
};

}  // namespace nevo
