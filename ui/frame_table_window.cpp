// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_table_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "telemetry/archive/range_bound.h"
#include "telemetry/outputs/csv_export.h"
#include "telemetry/pass.h"
#include "ui/frame_table_model.h"

namespace nevo {

namespace {

// The channel groups whose columns can be hidden together.
struct ColumnGroup {
  const char* title;
  // first and end are a half-open range of channel indices, so {0, 6} covers channels 0 to 5; a
  // channel c sits in table column FrameTableModel::kFirstChannel + c.
  int first, end;  // channels
};
// The ranges meet end to start (0–6, 6–12, 12–kChannelCount), so each channel falls in exactly one
// group; the & marks each menu entry's keyboard mnemonic.
constexpr ColumnGroup kGroups[] = {
    {"&Sun sensors", 0, 6}, {"&Temperatures", 6, 12}, {"&Analog channels", 12, kChannelCount}};

// A time as the filter takes it: a space may stand for the T.
std::optional<std::int64_t> TimeOf(const QString& text, bool end, std::int64_t now) {
  // Blank or all-space text gives no bound, so an empty field leaves that side of the range open
  // instead of being an error.
  QString bound = text.trimmed();
  if (bound.isEmpty()) return std::nullopt;
  // "2008-05-13 12:00" becomes "2008-05-13T12:00" before ParseRangeBound reads it; end and now
  // pass through unchanged, now being where relative forms such as "-7d" count from.
  bound.replace(QLatin1Char(' '), QLatin1Char('T'));
  return ParseRangeBound(bound.toStdString(), end, now);
}

}  // namespace

FrameTableWindow::FrameTableWindow(QWidget* parent, const Pass& pass, std::function<std::time_t()> clock)
    : QWidget(parent, Qt::Window), m_pass(pass), m_clock(std::move(clock)), m_model(new FrameTableModel(pass, this)) {
  setObjectName(QStringLiteral("FrameTable"));
  setWindowTitle(QStringLiteral("Frame Table"));
  m_kinds = new QComboBox(this);
  m_kinds->setObjectName(QStringLiteral("FrameTableKinds"));
  // ApplyFilter casts the current index straight to FrameTableModel::Kinds, so these items must
  // stay in that enum's order.
  m_kinds->addItems({QStringLiteral("All frames"), QStringLiteral("Sensor frames"), QStringLiteral("Analog frames")});
  m_from = new QLineEdit(this);
  m_from->setObjectName(QStringLiteral("FrameTableFrom"));
  m_to = new QLineEdit(this);
  m_to->setObjectName(QStringLiteral("FrameTableTo"));
  for (QLineEdit* edit : {m_from, m_to}) {
    edit->setPlaceholderText(QStringLiteral("2008-05-13 12:00, -7d"));
    edit->setClearButtonEnabled(true);
    // editingFinished fires on Return and also when the field loses focus, even unedited;
    // ApplyFilter therefore compares against the model's filter before changing it.
    connect(edit, &QLineEdit::editingFinished, this, &FrameTableWindow::ApplyFilter);
  }
  connect(m_kinds, &QComboBox::currentIndexChanged, this, &FrameTableWindow::ApplyFilter);
  auto* columns = new QToolButton(this);
  columns->setObjectName(QStringLiteral("FrameTableColumns"));
  columns->setText(QStringLiteral("&Columns"));
  columns->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(columns);
  for (const ColumnGroup& group : kGroups) {
    QAction* action = menu->addAction(QString::fromLatin1(group.title));
    action->setCheckable(true);
    action->setChecked(true);
    // group is copied into the lambda; toggling the Temperatures entry, for example, hides or
    // shows the columns of channels 6 to 11.
    connect(action, &QAction::toggled, this, [this, group](bool shown) {
      for (int c = group.first; c < group.end; ++c) m_table->setColumnHidden(FrameTableModel::kFirstChannel + c, !shown);
    });
  }
  columns->setMenu(menu);
  m_count = new QLabel(this);
  m_count->setObjectName(QStringLiteral("FrameTableCount"));

  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("FrameTableView"));
  m_table->setModel(m_model);
  m_table->setSortingEnabled(true);
  // With sorting on, setting the indicator also sorts the model by frame ascending, so the first
  // view is in frame order.
  m_table->horizontalHeader()->setSortIndicator(FrameTableModel::kFrame, Qt::AscendingOrder);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->verticalHeader()->hide();
  // Rows of one height: a million of them scroll without being measured.
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // One text line plus 4 pixels for every row.
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_table->setWordWrap(false);
  // The table's current row is reported as FrameChosen, mapped through FrameAt because sorting and
  // filtering make view rows differ from frames; m_choosing silences this while ShowFrame moves
  // the row itself.
  connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!m_choosing && current.isValid()) emit FrameChosen(m_model->FrameAt(current.row()));
          });
  auto* copy = new QAction(QStringLiteral("&Copy"), this);
  copy->setShortcut(QKeySequence::Copy);
  // The action lives on the table, so Ctrl+C copies only while the table or a child has focus, and
  // the actions context menu lists it on right-click.
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(SelectedCsv()); });
  m_table->addAction(copy);
  m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* bar = new QHBoxLayout;
  bar->addWidget(m_kinds);
  bar->addWidget(new QLabel(QStringLiteral("From:"), this));
  // Both time fields take stretch 1 and share the bar's spare width equally.
  bar->addWidget(m_from, 1);
  bar->addWidget(new QLabel(QStringLiteral("To:"), this));
  bar->addWidget(m_to, 1);
  bar->addWidget(columns);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(m_table, 1);
  layout->addWidget(m_count);
  resize(900, 500);
}

void FrameTableWindow::Reload() {
  m_model->Reload();
  // Widths from the rows in view, once: the times and names show whole.
  if (!m_sized && m_model->rowCount() > 0) {
    m_table->resizeColumnsToContents();
    m_sized = true;
  }
  ShowCount();
}

void FrameTableWindow::Grew() {
  // Unlike Reload, new rows leave the column widths alone.
  m_model->Grew();
  ShowCount();
}

void FrameTableWindow::ApplyFilter() {
  // The clock is read once so both bounds count relative times from the same instant.
  const auto now = static_cast<std::int64_t>(m_clock());
  FrameTableModel::Filter filter;
  // currentIndex is -1 when the box has no current item; max turns that into 0, All frames.
  filter.kinds = static_cast<FrameTableModel::Kinds>(std::max(0, m_kinds->currentIndex()));
  QStringList wrong;
  const auto bound = [&](QLineEdit* edit, bool end, std::optional<std::int64_t>& into) {
    into = TimeOf(edit->text(), end, now);
    // Only a non-empty text that fails to parse is an error; the bound itself is then nullopt, so
    // the model filters as if the field were blank.
    const bool bad = !edit->text().trimmed().isEmpty() && !into;
    // Said in place: the field is marked and the count line says why.
    edit->setStyleSheet(bad ? QStringLiteral("QLineEdit { background: #ffd0d0; color: black; }") : QString());
    if (bad) wrong << QStringLiteral("'") + edit->text().trimmed() + QStringLiteral("'");
  };
  bound(m_from, false, filter.from);
  bound(m_to, true, filter.to);
  const FrameTableModel::Filter& old = m_model->CurrentFilter();
  // SetFilter runs only on a real change, so focus moving out of a field does not refilter a large
  // table.
  if (filter.kinds != old.kinds || filter.from != old.from || filter.to != old.to) m_model->SetFilter(filter);
  ShowCount();
  if (!wrong.isEmpty()) {
    // ShowCount has just written the count, and the complaint goes in front of it, e.g. "'abc' and
    // 'xyz' is no time (...); 120 of 500 frames".
    m_count->setText(wrong.join(QStringLiteral(" and ")) +
                     QStringLiteral(" is no time (2008-05-13, 2008-05-13 12:00, 2008-05-13 12:00:30 or -7d); ") +
                     m_count->text());
  }
}

void FrameTableWindow::ShowCount() {
  // Rows passing the filter against all frames of the pass.
  const auto shown = static_cast<std::size_t>(m_model->rowCount());
  m_count->setText(QString::number(shown) + QStringLiteral(" of ") + QString::number(m_pass.Frames.size()) +
                   QStringLiteral(" frames"));
}

void FrameTableWindow::ShowFrame(std::size_t frame) {
  const std::optional<int> row = m_model->RowOf(frame);
  // Set before touching the selection so the currentRowChanged it triggers is not sent back as
  // FrameChosen.
  m_choosing = true;
  if (row) {
    const QModelIndex index = m_model->index(*row, FrameTableModel::kFrame);
    // ClearAndSelect with Rows drops any multi-row selection and selects the whole row of the
    // frame.
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(index);
  } else {
    // RowOf gives no row for frame 0 or a frame the filter hides; the selection is emptied
    // instead.
    m_table->selectionModel()->clearSelection();
  }
  m_choosing = false;
}

QString FrameTableWindow::SelectedCsv() const {
  std::set<int> rows;
  // selectedRows yields one index per fully selected row; the set removes duplicates and orders
  // rows top to bottom as the view shows them, and an empty selection gives the header alone.
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows.insert(index.row());
  std::string csv = CsvHeader(m_pass.Channels);
  for (const int row : rows) AppendCsvRow(csv, m_pass, m_model->FrameAt(row));
  return QString::fromStdString(csv);
}

}  // namespace nevo
