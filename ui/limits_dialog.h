// SPDX-License-Identifier: GPL-3.0-or-later
// Settings, Limits: the channels' limits in a table (channel, unit, the
// four limits and the persistence), an empty cell for a limit that is not
// there. Numbers are written with a decimal point whatever the locale.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "telemetry/limits/channel_limits.h"

class QLabel;
class QTableWidget;

namespace nevo {

class LimitsDialog : public QDialog {
  Q_OBJECT
 public:
  enum Column { kChannel, kUnit, kRedLow, kYellowLow, kYellowHigh, kRedHigh, kPersistence, kColumns };

  LimitsDialog(QWidget* parent, const Limits& limits);

  // The limits as the table holds them; none, with why, when a cell is wrong.
  [[nodiscard]] std::optional<Limits> Choice(QString& why) const;

 protected:
  void accept() override;

 private:
  QTableWidget* m_table;
  QLabel* m_problem;
};

}  // namespace nevo
