// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/load_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace nevo {

namespace {
// A load that would end sooner than this after its window appears shows none.
constexpr double kLeastShownMs = 400;
}  // namespace

LoadProgressWindow::LoadProgressWindow(QWidget* parent, const QString& log_name, int delay_ms)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_delay_ms(delay_ms),
      m_log_name(log_name),
      m_text(new QLabel(this)),
      m_bar(new QProgressBar(this)) {
  setObjectName(QStringLiteral("LoadProgress"));
  setWindowTitle(QStringLiteral("Loading"));
  setWindowModality(Qt::ApplicationModal);
  m_bar->setRange(0, 1000);
  m_bar->setTextVisible(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  m_cancel = buttons->button(QDialogButtonBox::Cancel);
  m_cancel->setObjectName(QStringLiteral("CancelLoad"));
  connect(buttons, &QDialogButtonBox::rejected, this, &LoadProgressWindow::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addWidget(m_bar);
  layout->addWidget(buttons);
  setFixedWidth(360);
  m_clock.start();
}

QString LoadProgressWindow::Text() const { return m_text->text(); }

void LoadProgressWindow::Cancel() {
  if (m_cancelled) return;
  m_cancelled = true;
  m_cancel->setEnabled(false);
  m_text->setText(m_text->text() + QStringLiteral("\nCancelling..."));
}

void LoadProgressWindow::ShowCount(const QString& text, double share) {
  m_text->setText(m_cancelled ? text + QStringLiteral("\nCancelling...") : text);
  m_bar->setValue(static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000));
}

void LoadProgressWindow::closeEvent(QCloseEvent* event) {
  // The window goes when the load has stopped, not before.
  Cancel();
  event->ignore();
}

bool LoadProgressWindow::Update(const LoadProgress& progress) {
  const double share = progress.bytes_total > 0
                           ? std::min(1.0, static_cast<double>(progress.bytes_read) / static_cast<double>(progress.bytes_total))
                           : 0.0;
  // Digits grouped the same way for every user, like every number in the program.
  const QLocale grouping(QLocale::English);
  return Update(QStringLiteral("Reading %1\n%2 lines, %3 % of the file")
                    .arg(m_log_name, grouping.toString(static_cast<qulonglong>(progress.lines)))
                    .arg(static_cast<int>(share * 100)),
                share);
}

bool LoadProgressWindow::Update(const QString& text, double share) {
  if (m_clock.elapsed() < m_delay_ms) {
    // Paint what is pending, but take no input before the window is there
    // to block it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return !m_cancelled;
  }
  ShowCount(text, share);
  if (!isVisible()) {
    // A load about to end is not worth a window that would only flash (a
    // delay of 0 asks for the window at once, whatever is left).
    const double elapsed = static_cast<double>(m_clock.elapsed());
    if (m_delay_ms > 0 && share > 0 && elapsed * (1 - share) / share < kLeastShownMs) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      return !m_cancelled;
    }
    show();
    // Drawn whole at once, never first as an empty frame.
    repaint();
  }
  // The window is modal: the user can reach only its Cancel button.
  QCoreApplication::processEvents();
  if (m_cancelled) {
    // The load stops at this very count, which the window says at once
    // rather than the count the user last saw painted.
    ShowCount(text, share);
    m_text->repaint();
  }
  return !m_cancelled;
}

}  // namespace nevo
