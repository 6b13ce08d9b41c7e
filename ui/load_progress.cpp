// SPDX-License-Identifier: GPL-3.0-or-later
#include "load_progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

namespace nevo {

LoadProgressWindow::LoadProgressWindow(QWidget* parent, const QString& log_name, int delay_ms)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_delay_ms(delay_ms),
      m_log_name(log_name),
      m_text(new QLabel(this)),
      m_bar(new QProgressBar(this)) {
  setObjectName(QStringLiteral("LoadProgress"));
  setWindowTitle(QStringLiteral("Loading"));
  setWindowModality(Qt::ApplicationModal);
  m_bar->setRange(0, 1000);
  m_bar->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addWidget(m_bar);
  setFixedWidth(360);
  m_clock.start();
}

QString LoadProgressWindow::Text() const { return m_text->text(); }

void LoadProgressWindow::Update(const LoadProgress& progress) {
  if (m_clock.elapsed() < m_delay_ms) return;
  const double share = progress.bytes_total > 0
                           ? std::min(1.0, static_cast<double>(progress.bytes_read) / static_cast<double>(progress.bytes_total))
                           : 0.0;
  // Digits grouped the same way for every user, like every number in the program.
  const QLocale grouping(QLocale::English);
  m_text->setText(QStringLiteral("Reading %1\n%2 lines, %3 % of the file")
                      .arg(m_log_name, grouping.toString(static_cast<qulonglong>(progress.lines)))
                      .arg(static_cast<int>(share * 100)));
  m_bar->setValue(static_cast<int>(share * 1000));
  if (!isVisible()) show();
  // Paint now, but take no input while the load goes on.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace nevo
