// SPDX-License-Identifier: GPL-3.0-or-later
// Below the frame view while an archive's range is shown: who heard the
// frame shown, when, by which way (a log, a modem, the network) and path,
// and from which log and line, one row a reception in order of time.
#pragma once

#include <QDockWidget>
#include <cstddef>
#include <vector>

#include "telemetry/archive/reception.h"

class QTreeWidget;

namespace nevo {

class ReceptionsPanel : public QDockWidget {
  Q_OBJECT
 public:
  explicit ReceptionsPanel(QWidget* parent);

  // The receptions of frame (from 1; 0: none shown), or why they cannot be read.
  void Show(std::size_t frame, const std::vector<Reception>& receptions, const QString& problem);

 private:
  QTreeWidget* m_table;
};

}  // namespace nevo
