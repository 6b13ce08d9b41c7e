// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/channel_chart.h"
#include "ui/load_session.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// The size a window takes in its constructor; a window restored from the settings then gets its
// saved geometry instead (ChartWindowSet::Restore).
constexpr QSize kStartSize(900, 420);
// The side panel (list, refusal, note, axis box, link check) keeps at least this width, however
// far the splitter is dragged.
constexpr int kListWidth = 190;
// The channels that can be charted: all but the telemetry interval.
constexpr int kChartedChannels = kChannelCount - 1;

// Entry i is read back as ChartAxis(i) by both the combo box and the menu actions, so these names
// must stay in the enum's order.
const char* const kAxisNames[] = {"Frame Number", "Reception Time", "On-Board Time"};

}  // namespace

// m_view is built from m_selection and *m_chart, so it must stay declared after both: members are
// initialised in declaration order, not in the order written here.
ChartWindow::ChartWindow(const Pass& state, const LoadSession& session, MessageBox& messages,
                         const std::vector<int>& channels, QWidget* main_window)
    : QWidget(main_window, Qt::Window),
      m_state(state),
      m_session(session),
      m_messages(messages),
      m_chart(new ChannelChart(this)),
      m_list(new QTreeWidget(this)),
      m_axis(new QComboBox(this)),
      m_refusal(new QLabel(this)),
      m_note(new QLabel(this)),
      m_note_timer(new QTimer(this)),
      m_link(new QCheckBox(QStringLiteral("&Link x axes"), this)),
      m_view(state, m_selection, *m_chart) {
  setObjectName(QStringLiteral("ChartWindow"));
  // Closing deletes the window later; until then it stays a hidden child of the main window, which
  // ChartWindowSet::Open skips by its visibility.
  setAttribute(Qt::WA_DeleteOnClose);
  setFont(InterfaceFont(8));
  m_chart->setObjectName(QStringLiteral("ChartWindowChart"));
  m_chart->SetEmptyText(QStringLiteral("No log loaded"));
  // m_items must be filled before ShowChecks, which indexes it by channel.
  BuildList();
  for (const char* name : kAxisNames) m_axis->addItem(QString::fromLatin1(name));
  m_axis->setObjectName(QStringLiteral("ChartWindowAxis"));
  auto* axes = new QActionGroup(this);
  // One checkable action per entry of kAxisNames; the QActionGroup is exclusive, so checking one
  // unchecks the others.
  for (int i = 0; i < 3; ++i) {
    QAction* action = axes->addAction(QStringLiteral("X Axis: ") + QString::fromLatin1(kAxisNames[i]));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, i] { SetAxis(static_cast<ChartAxis>(i)); });
    m_axis_actions << action;
  }
  // The first action (frame numbers) matches the selection's default axis and the combo box's
  // first item.
  m_axis_actions.front()->setChecked(true);

  auto* side = new QWidget(this);
  auto* side_layout = new QVBoxLayout(side);
  side_layout->setContentsMargins(0, 0, 0, 0);
  auto* axis_label = new QLabel(QStringLiteral("&X axis:"), side);
  axis_label->setBuddy(m_axis);
  side_layout->addWidget(m_list, 1);
  m_refusal->setObjectName(QStringLiteral("ChartWindowRefusal"));
  m_refusal->setWordWrap(true);
  m_refusal->setParent(side);
  m_refusal->hide();
  side_layout->addWidget(m_refusal);
  m_note->setObjectName(QStringLiteral("ChartWindowNote"));
  m_note->setWordWrap(true);
  m_note->setParent(side);
  m_note->hide();
  side_layout->addWidget(m_note);
  // Single-shot: the note hides once after kPassingNoteMs, and ShowNote restarts the timer so a
  // newer note gets the full time.
  m_note_timer->setSingleShot(true);
  m_note_timer->setInterval(kPassingNoteMs);
  connect(m_note_timer, &QTimer::timeout, m_note, &QWidget::hide);
  side_layout->addWidget(axis_label);
  side_layout->addWidget(m_axis);
  m_link->setObjectName(QStringLiteral("ChartWindowLink"));
  m_link->setToolTip(QStringLiteral("Zooming or panning this chart zooms or pans the other linked chart windows "
                                    "that show the same x axis"));
  side_layout->addWidget(m_link);
  side->setMinimumWidth(kListWidth);
  auto* splitter = new QSplitter(this);
  splitter->addWidget(side);
  splitter->addWidget(m_chart);
  splitter->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(splitter);
  resize(kStartSize);
  // Tab in reading order: the list, the x axis below it, then the chart.
  QWidget::setTabOrder(m_list, m_axis);
  QWidget::setTabOrder(m_axis, m_link);
  QWidget::setTabOrder(m_link, TabStopOf(m_chart));

  // The lambda holds session by reference, so the session must outlive this window; the selection
  // then reads the load's shared reception times instead of building its own table.
  m_selection.ShareReceptionTimes([&session]() -> const std::vector<double>& { return session.ReceptionTimes(); });
  // The main chart's channels to start with (channel 0 before any).
  m_selection.Select(channels.empty() ? 0 : channels.front());
  // The main chart keeps the same rules, so none of its channels is refused.
  for (std::size_t i = 1; i < channels.size(); ++i) (void)m_selection.Toggle(state.Channels, channels[i]);
  // Runs before itemChanged is connected, so the first ticks never reach OnItemChanged.
  ShowChecks();
  connect(m_list, &QTreeWidget::itemChanged, this, &ChartWindow::OnItemChanged);
  connect(m_axis, &QComboBox::currentIndexChanged, this, [this](int index) { SetAxis(static_cast<ChartAxis>(index)); });
  connect(&session, &LoadSession::Finished, this, &ChartWindow::OnLoadFinished);
  // A growing load rebuilds while keeping the x range, so the user's zoom survives each growth.
  connect(&session, &LoadSession::Grew, this, [this] { Rebuild(true); });
  connect(m_chart, &ChannelChart::FrameClicked, this, &ChartWindow::FrameClicked);
  // Only a linked window forwards its moves; ChartWindowSet passes them to the other linked
  // windows on the same axis.
  connect(m_chart, &ChannelChart::XRangeMoved, this, [this](double first, double last) {
    if (Linked()) emit LinkedRangeMoved(m_chart->Axis(), first, last);
  });
  // Only ticking is reported: the window then takes the range of an already linked window;
  // unticking just stops following.
  connect(m_link, &QCheckBox::toggled, this, [this](bool on) {
    if (on) emit LinkJoined();
  });
  // The first build passes false, so the chart chooses its own x range.
  Rebuild(false);
}

void ChartWindow::ShowFrame(std::size_t frame) { m_view.Mark(frame); }

QString ChartWindow::Caption() const { return ChartCaption(m_state.Channels, m_selection.Channels()).trimmed(); }

void ChartWindow::BuildList() {
  m_list->setObjectName(QStringLiteral("ChartWindowChannels"));
  m_list->setHeaderHidden(true);
  // Channels below kFirstAnalogChannel go under "Sensors", the rest under "Analog".
  QTreeWidgetItem* groups[2] = {new QTreeWidgetItem(m_list, {QStringLiteral("Sensors")}),
                                new QTreeWidgetItem(m_list, {QStringLiteral("Analog")})};
  // c runs from 0 to kChartedChannels - 1 in order, so m_items[c] is channel c's item, which
  // ShowChecks and SetChannelChecked rely on.
  for (int c = 0; c < kChartedChannels; ++c) {
    auto* item = new QTreeWidgetItem(groups[c < kFirstAnalogChannel ? 0 : 1],
                                     {FromLogText(m_state.Channels[static_cast<std::size_t>(c)].Name).trimmed()});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // The channel number is kept in the item, so OnItemChanged reads it back without searching
    // m_items.
    item->setData(0, Qt::UserRole, c);
    m_items.push_back(item);
  }
  m_list->expandAll();
}

void ChartWindow::ShowChecks() {
  // Without the blocker, each setCheckState would re-enter OnItemChanged, which itself ends in
  // ShowChecks.
  const QSignalBlocker quiet(m_list);
  for (int c = 0; c < kChartedChannels; ++c) {
    m_items[static_cast<std::size_t>(c)]->setCheckState(0, m_selection.Contains(c) ? Qt::Checked : Qt::Unchecked);
  }
}

void ChartWindow::SetChannelChecked(int channel, bool on) {
  // at() throws for a channel outside 0 to kChartedChannels - 1; signals are not blocked, so the
  // change reaches OnItemChanged as a click would.
  m_items.at(static_cast<std::size_t>(channel))->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void ChartWindow::OnItemChanged(QTreeWidgetItem* item) {
  const int channel = item->data(0, Qt::UserRole).toInt();
  const bool wanted = item->checkState(0) == Qt::Checked;
  // Item changes that leave the tick matching the selection (a tick already set, another role
  // changed) skip the toggle.
  if (wanted != m_selection.Contains(channel)) {
    // The main chart's rules: two units at the most, never no channel.
    // A refusal is said under the list, where the tick was: no box to close.
    const std::optional<QString> refusal = m_selection.Toggle(m_state.Channels, channel);
    // On success value_or gives an empty text, clearing an earlier refusal.
    m_refusal->setText(refusal.value_or(QString()));
    m_refusal->setVisible(refusal.has_value());
  }
  // Always redrawn from the selection: after a refusal this puts the refused tick back as it was.
  ShowChecks();
  Rebuild(true);
}

void ChartWindow::SetAxis(ChartAxis axis) {
  m_selection.SetAxis(axis);
  {
    // Keeps setCurrentIndex from emitting currentIndexChanged, which would call SetAxis again.
    const QSignalBlocker quiet(m_axis);
    m_axis->setCurrentIndex(static_cast<int>(axis));
  }
  // setChecked emits toggled, not triggered, so this does not loop back into SetAxis.
  m_axis_actions[static_cast<int>(axis)]->setChecked(true);
  Rebuild(true);
}

void ChartWindow::OnLoadFinished(const LoadReport& report, bool keep_view) {
  // A load that kept the frames leaves the series valid; otherwise NewLoad drops the cached
  // reception times and marks every series stale before the rebuild.
  if (!report.frames_replaced) return;
  m_selection.NewLoad();
  Rebuild(keep_view);
}

void ChartWindow::Rebuild(bool keep_range) {
  m_view.Refresh(keep_range);
  // Rechecked on every rebuild, since a channel toggle can make on-board time possible or not.
  const bool on_board = m_selection.OnBoardTimePossible();
  m_axis_actions[static_cast<int>(ChartAxis::kOnBoardTime)]->setEnabled(on_board);
  // The list's choice as the menu's: greyed out where no channel has it.
  if (auto* choices = qobject_cast<QStandardItemModel*>(m_axis->model())) {
    choices->item(static_cast<int>(ChartAxis::kOnBoardTime))->setEnabled(on_board);
  }
  UpdateTitle();
}

void ChartWindow::SetLinked(bool linked) { m_link->setChecked(linked); }

bool ChartWindow::Linked() const { return m_link->isChecked(); }

void ChartWindow::ShowNote(const QString& note) {
  m_note->setText(note);
  m_note->show();
  m_note_timer->start();
}

// A hidden label reads as empty, so an expired note is not reported though its text remains.
QString ChartWindow::Note() const { return m_note->isHidden() ? QString() : m_note->text(); }

QString ChartWindow::Refusal() const { return m_refusal->isHidden() ? QString() : m_refusal->text(); }

void ChartWindow::UpdateTitle() {
  QStringList names;
  // Channel names in the order chosen, then the shown logs' file names without folders, as in "A,
  // B - x.log, y.log".
  for (const int c : m_selection.Channels()) names << FromLogText(m_state.Channels[static_cast<std::size_t>(c)].Name).trimmed();
  QStringList logs;
  for (const QString& path : m_session.ShownNames()) logs << QFileInfo(path).fileName();
  QString title = names.join(QStringLiteral(", "));
  if (!logs.isEmpty()) title += QStringLiteral(" - ") + logs.join(QStringLiteral(", "));
  setWindowTitle(title);
}

}  // namespace nevo
