// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "telemetry/load/log_decoder.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace nevo {

// A small window with a load's progress (lines read, share of the file) and
// a Cancel button, shown once the load has taken longer than a moment, so
// that a long load neither looks like a frozen program nor has to be waited
// out. While it is shown it is the only window that takes input.
class LoadProgressWindow : public QDialog {
  Q_OBJECT
 public:
  LoadProgressWindow(QWidget* parent, const QString& log_name, int delay_ms);

  // Called by the decoder after every block it read; false once the user
  // cancelled.
  bool Update(const LoadProgress& progress);
  // The same for a step that is no log's decoding (reading an archive,
  // adding logs to one): text as the window says it, share the part done
  // from 0 to 1.
  bool Update(const QString& text, double share);
  // Cancels the load at its next block, as the Cancel button does.
  void Cancel();
  [[nodiscard]] bool Cancelled() const { return m_cancelled; }
  // What the window shows, empty until it has been shown.
  [[nodiscard]] QString Text() const;

 protected:
  void reject() override { Cancel(); }  // Escape and the close box cancel
  void closeEvent(QCloseEvent* event) override;

 private:
  // The text and the share done, and whether it is cancelling.
  void ShowCount(const QString& text, double share);

  QElapsedTimer m_clock;
  int m_delay_ms;
  bool m_cancelled = false;
  QString m_log_name;
  QLabel* m_text;
  QProgressBar* m_bar;
  QPushButton* m_cancel;
};

}  // namespace nevo
