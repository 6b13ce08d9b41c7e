// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarms_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/alarms_model.h"

namespace nevo {

AlarmsPanel::AlarmsPanel(QWidget* parent, AlarmsModel& model)
    : QWidget(parent, Qt::Window), m_model(model) {
  setObjectName(QStringLiteral("Alarms"));
  setWindowTitle(QStringLiteral("Alarms"));
  auto* body = this;
  m_list = new QTableView(body);
  m_list->setObjectName(QStringLiteral("AlarmsList"));
  m_list->setModel(&m_model);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->verticalHeader()->hide();
  // Each row is one text line tall plus 4 pixels.
  m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
  m_list->horizontalHeader()->setStretchLastSection(true);
  m_list->setWordWrap(false);
  m_note = new QLabel(body);
  m_note->setObjectName(QStringLiteral("AlarmsNote"));
  m_note->setWordWrap(true);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_note);
  layout->addWidget(m_list);
  resize(560, 300);
  // Clicks and activations both report the row's frame through FrameChosen. The view shows the
  // model directly, so the view's row is the model's row.
  connect(m_list, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit FrameChosen(m_model.FrameOf(index.row()));
  });
  connect(m_list, &QTableView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit FrameChosen(m_model.FrameOf(index.row()));
  });
  // New rows widen the columns to their contents once, not at every row.
  connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
    m_list->resizeColumnsToContents();
    m_list->scrollToBottom();
  });
  // Appended rows only scroll the list to the end and leave the column widths as they are.
  connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] { m_list->scrollToBottom(); });
  // The note starts out shown, saying no limits are set, until the owner calls
  // ShowLimitsSet(true).
  ShowLimitsSet(false);
}

void AlarmsPanel::ShowLimitsSet(bool set) {
  m_note->setText(set ? QString()
                      : QStringLiteral("No limits are set: Settings, Limits or File, Load Limits gives them."));
  // The label is hidden as well as emptied, so it takes no space above the list.
  m_note->setVisible(!set);
}

}  // namespace nevo
