// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "log_decoder.h"

class QLabel;
class QProgressBar;

namespace nevo {

// A small window with a load's progress (lines read, share of the file),
// shown once the load has taken longer than a moment, so that a long load
// does not look like a frozen program. It takes no input: the load cannot
// be interrupted, as a load never can.
class LoadProgressWindow : public QDialog {
  Q_OBJECT
 public:
  LoadProgressWindow(QWidget* parent, const QString& log_name, int delay_ms);

  // Called by the decoder every few thousand lines.
  void Update(const LoadProgress& progress);
  // What the window shows, empty until it has been shown.
  [[nodiscard]] QString Text() const;

 protected:
  void reject() override {}  // Escape does not close it

 private:
  QElapsedTimer m_clock;
  int m_delay_ms;
  QString m_log_name;
  QLabel* m_text;
  QProgressBar* m_bar;
};

}  // namespace nevo
