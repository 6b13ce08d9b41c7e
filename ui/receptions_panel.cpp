// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/receptions_panel.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "telemetry/reception_time.h"
#include "ui/archive_choice.h"
#include "ui/load_command.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// The rows the panel has room for before it scrolls: most frames are heard
// by a few stations.
constexpr int kRowsShown = 4;

// Maps each origin to the word shown in the Way column. A value outside the three enumerators
// falls through the switch and gets an empty string.
QString OriginText(ReceptionOrigin origin) {
  switch (origin) {
    case ReceptionOrigin::kLog:
      return QStringLiteral("log");
    case ReceptionOrigin::kModem:
      return QStringLiteral("modem");
    case ReceptionOrigin::kNetwork:
      return QStringLiteral("network");
  }
  return {};
}

}  // namespace

// m_table is created with the dock as its parent and is later moved into the inner widget by the
// layout. The table's height is fixed so that the dock's size does not depend on how many
// receptions a frame has.
ReceptionsPanel::ReceptionsPanel(QWidget* parent) : QDockWidget(parent), m_table(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("Receptions"));
  setWindowTitle(QStringLiteral("Receptions"));
  // Shown while an archive's range is, never on its own.
  setFeatures(QDockWidget::NoDockWidgetFeatures);
  setFont(InterfaceFont(8));
  m_table->setObjectName(QStringLiteral("ReceptionList"));
  m_table->setHeaderLabels({QStringLiteral("Station"), QStringLiteral("Heard (UTC)"), QStringLiteral("Way"),
                            QStringLiteral("Source"), QStringLiteral("Path"), QStringLiteral("Log"),
                            QStringLiteral("Line")});
  // Rows are flat, with no tree branches, so the first column does not reserve room for expand
  // markers.
  m_table->setRootIsDecorated(false);
  m_table->setUniformRowHeights(true);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setAccessibleName(QStringLiteral("Receptions of the frame shown"));
  QHeaderView* header = m_table->header();
  // Every column fits its content except Log (column 5), which takes the spare width. With the
  // last section not stretching, the Line column stays as narrow as its numbers.
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(5, QHeaderView::Stretch);
  // A row is taken as the font height plus 4 pixels. With a 13-pixel font that is 17 per row, so
  // four rows take 68 pixels, plus the header and the frame on both sides.
  const int row = m_table->fontMetrics().height() + 4;
  m_table->setFixedHeight(header->sizeHint().height() + kRowsShown * row + 2 * m_table->frameWidth());
  // The window's own margin around the table.
  auto* inside = new QWidget(this);
  auto* layout = new QVBoxLayout(inside);
  layout->setContentsMargins(8, 0, 8, 6);
  layout->addWidget(m_table);
  setWidget(inside);
}

void ReceptionsPanel::Show(std::size_t frame, const std::vector<Reception>& receptions, const QString& problem) {
  // Cleared before any early return, so neither an empty frame nor an unreadable one leaves rows
  // from the previous frame.
  m_table->clear();
  if (frame == 0) {
    setWindowTitle(QStringLiteral("Receptions"));
    return;
  }
  const QString number = GroupedNumber(frame);
  // When a problem is given, the table stays empty and the title carries the reason instead of a
  // count.
  if (!problem.isEmpty()) {
    setWindowTitle(QStringLiteral("The receptions of frame ") + number + QStringLiteral(" cannot be read: ") + problem);
    return;
  }
  // A set collapses repeated stations, so its size counts distinct stations, not receptions.
  std::set<std::string> stations;
  for (const Reception& reception : receptions) {
    stations.insert(reception.station);
    auto* item = new QTreeWidgetItem(m_table);
    // The log path is decoded with the local file-name encoding. Its column shows only the file
    // name; the tooltip keeps the full path.
    const QString log = QFile::decodeName(QByteArray::fromStdString(reception.log));
    item->setText(0, StationName(reception.station));
    item->setText(1, QString::fromStdString(FormatReceptionTime(reception.heard, TimeDetail::kSeconds)));
    item->setText(2, OriginText(reception.origin));
    item->setText(3, QString::fromStdString(reception.source));
    item->setText(4, QString::fromStdString(reception.path));
    item->setText(5, QFileInfo(log).fileName());
    item->setToolTip(5, log);
    // A line of 0 is shown as a blank cell rather than a number.
    item->setText(6, reception.line == 0 ? QString() : GroupedNumber(reception.line));
    item->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Traced: three receptions from two distinct stations give ": heard 3 times, by 2 stations". One
  // reception gives ": heard once" with no station part, because the set then holds one station.
  const std::size_t heard = receptions.size();
  setWindowTitle(QStringLiteral("Receptions of frame ") + number + QStringLiteral(": heard ") +
                 (heard == 1   ? QStringLiteral("once")
                  : heard == 2 ? QStringLiteral("twice")
                               : GroupedNumber(heard) + QStringLiteral(" times")) +
                 (stations.size() > 1 ? QStringLiteral(", by ") + GroupedNumber(stations.size()) + QStringLiteral(" stations")
                                      : QString()));
}

}  // namespace nevo
