// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/open_archive_dialog.h"

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/archive_target_box.h"

namespace nevo {

namespace {

// One radio button per span. The span's enum value is also the button's id in the group, so
// checkedId() casts straight back to an ArchiveSpan.
struct SpanButton {
  ArchiveSpan span;
  const char* text;
  const char* name;
};

// The table's order is the order on screen. The '&' in each text marks its access key. kBetween is
// not stacked with the others: it goes into one row with the two moment edits.
constexpr SpanButton kSpans[] = {
    {ArchiveSpan::kLastDay, "Last &24 hours", "SpanLastDay"},
    {ArchiveSpan::kLastWeek, "Last &7 days", "SpanLastWeek"},
    {ArchiveSpan::kLastMonth, "Last &30 days", "SpanLastMonth"},
    {ArchiveSpan::kEverything, "&Everything", "SpanEverything"},
    {ArchiveSpan::kBetween, "Fro&m", "SpanBetween"},
};

// Builds a date-time edit that works in UTC. The moment is converted with toUTC() first, so a
// local-time QDateTime shows the same instant in UTC digits.
QDateTimeEdit* MakeMoment(QWidget* parent, const QString& name, const QDateTime& moment) {
  auto* edit = new QDateTimeEdit(parent);
  edit->setObjectName(name);
  edit->setTimeSpec(Qt::UTC);
  // The same digits for every user, as every time the program shows.
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  edit->setCalendarPopup(true);
  edit->setDateTime(moment.toUTC());
  // Room for every digit beside the calendar's button, whatever the style.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("8888-88-88 88:88:88")) + 40);
  return edit;
}

}  // namespace

// Fills every field from last and lays the boxes out top to bottom. It wires the signals last and
// then runs ShowSpan and ListStations once by hand, so the enabled moments and the station list
// already match the starting choice before any signal fires.
OpenArchiveDialog::OpenArchiveDialog(QWidget* parent, FileDialog& files, const ArchiveChoice& last, StationLister stations)
    : QDialog(parent), m_lister(std::move(stations)) {
  setObjectName(QStringLiteral("OpenArchive"));
  setWindowTitle(QStringLiteral("Open Archive"));
  m_target = new ArchiveTargetBox(this, files, false);
  m_target->SetTarget(last.target);

  auto* spans = new QGroupBox(QStringLiteral("Frames first heard"), this);
  spans->setObjectName(QStringLiteral("ArchiveSpan"));
  m_spans = new QButtonGroup(this);
  auto* span_layout = new QVBoxLayout(spans);
  auto* between = new QHBoxLayout;
  for (const SpanButton& span : kSpans) {
    auto* button = new QRadioButton(QString::fromLatin1(span.text), spans);
    button->setObjectName(QString::fromLatin1(span.name));
    // The id is the span's enum value; ShowSpan and Choice both rely on this.
    m_spans->addButton(button, static_cast<int>(span.span));
    if (span.span == ArchiveSpan::kBetween) {
      between->addWidget(button);
    } else {
      span_layout->addWidget(button);
    }
  }
  m_from = MakeMoment(spans, QStringLiteral("ArchiveFrom"), last.from);
  m_to = MakeMoment(spans, QStringLiteral("ArchiveTo"), last.to);
  between->addWidget(m_from);
  auto* to_label = new QLabel(QStringLiteral("&to"), spans);
  to_label->setBuddy(m_to);
  between->addWidget(to_label);
  between->addWidget(m_to);
  between->addWidget(new QLabel(QStringLiteral("UTC"), spans));
  between->addStretch(1);
  span_layout->addLayout(between);
  // The buttons of a QButtonGroup are exclusive by default, so checking the last span unchecks the
  // others.
  m_spans->button(static_cast<int>(last.span))->setChecked(true);

  auto* stations_box = new QGroupBox(QStringLiteral("Heard by the stations"), this);
  stations_box->setObjectName(QStringLiteral("ArchiveStationsBox"));
  m_stations = new QListWidget(stations_box);
  m_stations->setObjectName(QStringLiteral("ArchiveStations"));
  m_stations->setAccessibleName(QStringLiteral("Receiving stations"));
  // The list is a fixed six text lines tall, so a long station list scrolls instead of growing the
  // dialog.
  m_stations->setFixedHeight(6 * m_stations->fontMetrics().height());
  m_stations_note = new QLabel(stations_box);
  m_stations_note->setObjectName(QStringLiteral("ArchiveStationsNote"));
  m_stations_note->setWordWrap(true);
  auto* stations_layout = new QVBoxLayout(stations_box);
  stations_layout->addWidget(m_stations);
  stations_layout->addWidget(m_stations_note);

  m_problem = new QLabel(this);
  m_problem->setObjectName(QStringLiteral("ArchiveProblem"));
  m_problem->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Open"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_target);
  layout->addWidget(spans);
  layout->addWidget(stations_box);
  layout->addWidget(m_problem);
  layout->addWidget(buttons);

  // idToggled fires once for the button unchecked and once for the button checked. ShowSpan only
  // reads checkedId(), so running it twice gives the same result.
  connect(m_spans, &QButtonGroup::idToggled, this, [this] { ShowSpan(); });
  // Each new archive target relists its stations, and every station starts ticked again.
  connect(m_target, &ArchiveTargetBox::Chosen, this, &OpenArchiveDialog::ListStations);
  ShowSpan();
  ListStations();
}

// The two moments can be edited only while "From" is checked. They keep their values while
// disabled, so switching back shows them again, and Choice reads them whatever span is chosen.
void OpenArchiveDialog::ShowSpan() {
  const bool between = m_spans->checkedId() == static_cast<int>(ArchiveSpan::kBetween);
  m_from->setEnabled(between);
  m_to->setEnabled(between);
}

// Rebuilds the station list for the current target. An empty target gives an empty list without
// asking the lister. When the lister fails, it returns none, the list stays empty and the note
// shows its reason.
void OpenArchiveDialog::ListStations() {
  m_stations->clear();
  const QString target = m_target->Target();
  QString why;
  const std::optional<QStringList> calls = target.isEmpty() ? std::optional<QStringList>(QStringList()) : m_lister(target, why);
  if (!calls) {
    m_stations_note->setText(why);
    return;
  }
  for (const QString& call : *calls) {
    // The item shows StationName of the call but keeps the raw call in UserRole. Choice reads the
    // call back from UserRole, not from the shown text.
    auto* item = new QListWidgetItem(StationName(call.toStdString()), m_stations);
    item->setData(Qt::UserRole, call);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Checked);
  }
  m_stations_note->setText(calls->isEmpty() ? QStringLiteral("The archive knows no station yet.")
                                            : QStringLiteral("Frames heard by any station ticked show."));
}

// Checks the fields in a fixed order: target, then range, then stations. The first check that
// fails sets why and returns none. The range is checked only for kBetween, though from and to are
// always filled in.
std::optional<ArchiveChoice> OpenArchiveDialog::Choice(QString& why) const {
  ArchiveChoice choice;
  choice.target = m_target->Target();
  if (choice.target.isEmpty()) {
    why = QStringLiteral("Name the archive: a file, or a database server's postgresql:// address.");
    return std::nullopt;
  }
  choice.span = static_cast<ArchiveSpan>(m_spans->checkedId());
  choice.from = m_from->dateTime().toUTC();
  choice.to = m_to->dateTime().toUTC();
  if (choice.span == ArchiveSpan::kBetween && choice.to < choice.from) {
    why = QStringLiteral("The range ends before it begins.");
    return std::nullopt;
  }
  // Example: with stations A, B and C listed and only A and B ticked, stations is set to {A, B}.
  // With all three ticked, stations is left unset.
  QStringList ticked;
  for (int i = 0; i < m_stations->count(); ++i) {
    const QListWidgetItem* item = m_stations->item(i);
    if (item->checkState() == Qt::Checked) ticked << item->data(Qt::UserRole).toString();
  }
  // An empty list passes with no station filter. That covers an archive with no stations, an empty
  // target and a failed lister.
  if (m_stations->count() > 0 && ticked.isEmpty()) {
    why = QStringLiteral("Tick at least one station.");
    return std::nullopt;
  }
  // Every station ticked: those the archive learns later are included too.
  if (ticked.size() < m_stations->count()) choice.stations = ticked;
  return choice;
}

// A wrong field keeps the dialog open and shows its reason under the boxes. The dialog closes as
// accepted only when Choice gives a value.
void OpenArchiveDialog::accept() {
  QString why;
  if (!Choice(why)) {
    m_problem->setText(why);
    return;
  }
  QDialog::accept();
}

}  // namespace nevo
