// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_commands.h"

#include <QFileInfo>
#include <QSettings>

#include "telemetry/archive/archive_target.h"
#include "ui/archive_import.h"
#include "ui/archive_view.h"
#include "ui/dialog_folders.h"
#include "ui/load_session.h"
#include "ui/receptions_panel.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// The settings keys under which the last archive choice and the last import station are kept
// between runs.
constexpr const char* kTargetKey = "archive/target";
constexpr const char* kSpanKey = "archive/span";
constexpr const char* kFromKey = "archive/from";
constexpr const char* kToKey = "archive/to";
constexpr const char* kStationKey = "archive/station";
constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

// Whether target names a file where nothing is: opening it would make an
// empty archive, which only adding logs may.
bool NoFileAt(const QString& target) {
  // A server address always counts as present; a file counts only when something exists at its
  // path.
  return !IsServerArchive(target.toStdString()) && !QFileInfo::exists(target);
}

QString NoArchiveText() {
  return QStringLiteral("There is no archive at this name yet; File, Add Logs to Archive makes one.");
}

}  // namespace

// The view works on the window's load session and clock. The receptions panel is a child of the
// window and stays hidden until the view opens an archive.
ArchiveCommands::ArchiveCommands(const Ties& ties)
    : QObject(ties.window),
      m_ties(ties),
      m_view(new ArchiveView(ties.session, this, ties.clock)),
      m_panel(new ReceptionsPanel(ties.window)) {
  InitChannels(m_channels);
  m_panel->hide();
  // The panel follows the view: it is shown on open, hidden on close, and refilled each time the
  // view reads receptions.
  connect(m_view, &ArchiveView::Opened, m_panel, &QWidget::show);
  connect(m_view, &ArchiveView::Closed, m_panel, &QWidget::hide);
  connect(m_view, &ArchiveView::ReceptionsRead, m_panel, &ReceptionsPanel::Show);
}

ArchiveCommands::~ArchiveCommands() = default;

void ArchiveCommands::Warn(const QString& text) const { m_ties.messages.Warning(m_ties.window, m_ties.title, text); }

ArchiveChoice ArchiveCommands::LastChoice() const {
  ArchiveChoice last;
  // With no stored target, the default archive path is offered, read as local 8-bit text.
  const QString default_target = QString::fromLocal8Bit(DefaultArchivePath());
  last.target = m_ties.settings.value(QString::fromLatin1(kTargetKey), default_target).toString();
  const int span = m_ties.settings.value(QString::fromLatin1(kSpanKey), 0).toInt();
  // A stored span outside 0 to kBetween falls back to the last day.
  last.span = span >= 0 && span <= static_cast<int>(ArchiveSpan::kBetween) ? static_cast<ArchiveSpan>(span)
                                                                           : ArchiveSpan::kLastDay;
  // Between's default bounds are the 24 hours before the clock's now; stored bounds are turned to
  // UTC as they are read.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(m_ties.clock()), Qt::UTC);
  last.to = m_ties.settings.value(QString::fromLatin1(kToKey), now).toDateTime().toUTC();
  last.from = m_ties.settings.value(QString::fromLatin1(kFromKey), now.addSecs(-kDaySeconds)).toDateTime().toUTC();
  return last;
}

void ArchiveCommands::Remember(const QString& target) {
  // A password written in a server's address is never kept.
  m_ties.settings.setValue(QString::fromLatin1(kTargetKey), ShownTarget(target));
}

std::optional<QStringList> ArchiveCommands::StationsOf(const QString& target, QString& why) const {
  // Listing must not open a missing file, because opening it would make an empty archive there.
  if (NoFileAt(target)) {
    why = NoArchiveText();
    return std::nullopt;
  }
  Problem problem;
  const std::unique_ptr<Archive> archive = OpenArchive(TargetBytes(target), m_channels, problem);
  std::vector<std::string> calls;
  if (archive) {
    // Stations gives a Problem only on failure, and that problem then replaces the one from
    // opening.
    if (const std::optional<Problem> failed = archive->Stations(calls)) problem = *failed;
  }
  // Failure here is a null archive or any problem text; ReasonText turns the reason into the end
  // of a sentence.
  if (!archive || !problem.text.empty()) {
    why = QStringLiteral("The stations cannot be listed: ") + ReasonText(problem);
    return std::nullopt;
  }
  QStringList stations;
  for (const std::string& call : calls) stations << QString::fromStdString(call);
  return stations;
}

void ArchiveCommands::Open() {
  // While a load runs, the command does nothing and says nothing.
  if (m_ties.session.IsLoading()) return;
  const std::optional<ArchiveChoice> choice =
      m_ties.dialogs.ChooseRange(m_ties.window, LastChoice(), [this](const QString& target, QString& why) {
        return StationsOf(target, why);
      });
  if (!choice) return;
  // The choice is stored before the archive is opened, so a failed open still leaves it for the
  // next dialog.
  Remember(choice->target);
  m_ties.settings.setValue(QString::fromLatin1(kSpanKey), static_cast<int>(choice->span));
  m_ties.settings.setValue(QString::fromLatin1(kFromKey), choice->from);
  m_ties.settings.setValue(QString::fromLatin1(kToKey), choice->to);
  OpenChosen(*choice);
}

bool ArchiveCommands::OpenChosen(const ArchiveChoice& choice) {
  // Returns false with no message while a load runs, unlike the refusals below.
  if (m_ties.session.IsLoading()) return false;
  const QString shown = ShownTarget(choice.target);
  // The warnings given before Show end with this line, since no frame has been replaced at that
  // point.
  const QString keep = QStringLiteral("\n\nThe frames shown stay as they were.");
  if (NoFileAt(choice.target)) {
    Warn(shown + QStringLiteral("\n\n") + NoArchiveText() + keep);
    return false;
  }
  Problem problem;
  std::unique_ptr<Archive> archive = OpenArchive(TargetBytes(choice.target), m_channels, problem);
  if (!archive) {
    Warn(shown + QStringLiteral("\n\nThe archive cannot be opened: ") + ReasonText(problem) + keep);
    return false;
  }
  ArchiveView::Shown what;
  // The range is fixed at the clock's present moment, and an open-ended span is followed for
  // frames added later.
  what.range = RangeOf(choice, static_cast<std::int64_t>(m_ties.clock()));
  what.follow = EndsOpen(choice);
  what.name = shown + QStringLiteral(", ") + RangeText(choice);
  // A file is passed by its absolute path; a server archive has no file.
  what.file = IsServerArchive(choice.target.toStdString()) ? QString() : QFileInfo(choice.target).absoluteFilePath();
  LoadReport refused;
  // Show takes over the archive. When it fails, refused says whether to warn or only to inform.
  if (m_view->Show(std::move(archive), what, refused)) return true;
  // A cancel is the user's own doing: said, not warned about.
  if (refused.warning) {
    Warn(refused.text);
  } else if (!refused.text.isEmpty()) {
    m_ties.messages.Information(m_ties.window, m_ties.title, refused.text);
  }
  return false;
}

void ArchiveCommands::AddLogs() {
  if (m_ties.session.IsLoading()) return;
  // The file dialog starts in the folder last used for opening and offers text files first.
  const QStringList logs = m_ties.files.OpenFiles(
      m_ties.window, QStringLiteral("Add Logs to Archive"), m_ties.folders.Folder(DialogFolders::Kind::kOpen, QString()),
      QStringLiteral("Text Files (*.txt);;All Files (*)"), QStringLiteral("Text Files (*.txt)"));
  if (logs.isEmpty()) return;
  m_ties.folders.Remember(DialogFolders::Kind::kOpen, logs.front());
  ArchiveImportChoice last;
  last.target = LastChoice().target;
  // The station given last time is offered again, and the target comes from the last archive
  // choice.
  last.station = m_ties.settings.value(QString::fromLatin1(kStationKey)).toString();
  const std::optional<ArchiveImportChoice> choice = m_ties.dialogs.ChooseImport(m_ties.window, logs, last);
  if (!choice) return;
  Remember(choice->target);
  m_ties.settings.setValue(QString::fromLatin1(kStationKey), choice->station);
  AddChosen(logs, *choice);
}

bool ArchiveCommands::AddChosen(const QStringList& logs, const ArchiveImportChoice& choice) {
  // No logs, or a load already running, gives false with nothing said.
  if (m_ties.session.IsLoading() || logs.isEmpty()) return false;
  const QString shown = ShownTarget(choice.target);
  Problem problem;
  // The station's own archive, or a file named here, is made where none is.
  std::unique_ptr<Archive> archive = OpenArchive(TargetBytes(choice.target), m_channels, problem);
  if (!archive) {
    Warn(shown + QStringLiteral("\n\nThe archive cannot be opened: ") + ReasonText(problem) +
         QStringLiteral("\n\nNothing was added."));
    return false;
  }
  ImportOutcome outcome;
  // The progress window is named after the single log's file, or by a count such as "3 logs".
  const QString name = logs.size() == 1 ? QFileInfo(logs.front()).fileName() : QString::number(logs.size()) + QStringLiteral(" logs");
  // The import runs inside the session's progress window and fills outcome by reference while it
  // runs.
  const bool window_open = m_ties.session.RunAside(name, [&](LoadProgressWindow& progress) {
    outcome = ImportLogs(*archive, logs, choice.station.toStdString(), m_ties.load_settings(), progress);
  });
  // When RunAside reports no window open, no summary is shown and only a refusal decides the
  // result.
  if (!window_open) return !outcome.refused;
  const QString text = ImportText(shown, static_cast<int>(logs.size()), outcome);
  // A refusal or a problem with any log turns the summary into a warning; otherwise it is shown as
  // information.
  if (outcome.refused || !outcome.log_problems.isEmpty()) {
    Warn(text);
  } else {
    m_ties.messages.Information(m_ties.window, m_ties.title, text);
  }
  // A cancel or problems with logs still return true; only the archive's refusal gives false.
  return !outcome.refused;
}

}  // namespace nevo
