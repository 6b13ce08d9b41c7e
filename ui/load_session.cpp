// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/load_session.h"

#include <QFile>
#include <QWidget>
#include <utility>

#include "chart/chart_data.h"
#include "telemetry/value_text.h"
#include "ui/follow_command.h"

namespace nevo {

LoadSession::LoadSession(Pass& pass, QWidget* window, int progress_delay_ms, std::function<LoadSettings()> settings)
    : QObject(window),
      m_pass(pass),
      m_settings(std::move(settings)),
      m_load(window, progress_delay_ms),
      m_follow(new FollowCommand(pass, this)) {
  connect(m_follow, &FollowCommand::Grew, this, &LoadSession::Grew);
  connect(m_follow, &FollowCommand::MustReload, this, &LoadSession::OnMustReload);
  connect(m_follow, &FollowCommand::Problem, this, &LoadSession::FollowNote);
  connect(m_follow, &FollowCommand::Stopped, this, &LoadSession::FollowStopped);
  connect(m_follow, &FollowCommand::Stopped, this, [this] { m_sinks.End(RunEnd::kFailed); });
  m_sinks.Register(m_follow->Sink());
}

LoadSession::~LoadSession() = default;

bool LoadSession::IsFollowing() const { return m_follow->IsFollowing(); }

namespace {

// What lines the window wrote itself load with, whatever the menus say:
// their prefixes are reception times, and nothing is written beside them.
void OwnLinesRules(LoadSettings& settings) {
  settings.prefix_mode = true;
  settings.write_report = false;
}

}  // namespace

bool LoadSession::Load(const QStringList& paths, bool keep_view) {
  // Lines the window wrote are followed for their own sake, never into another log.
  const bool following = IsFollowing() && (m_own.shown.isEmpty() || paths == m_paths);
  m_follow->Stop();
  LoadSettings settings = Settings(paths);
  // A followed log's last line waits for its line end.
  settings.complete_lines_only = following;
  const bool own = !m_own.shown.isEmpty() && paths == m_paths;
  const QStringList shown = own ? ShownNames() : paths;
  emit Starting();
  LoadReport report = m_load.Run(m_pass, paths, settings, own ? shown : QStringList());
  // Said as the command line says it, after the setting's name.
  const std::string correction = CorrectionTextWarning(settings.correction_text);
  if (report.frames_replaced && !correction.empty()) {
    const QString line = QStringLiteral("The correction value ") + QString::fromStdString(correction) + QStringLiteral(".");
    report.text += report.text.isEmpty() ? shown.join(QStringLiteral("\n")) + QStringLiteral("\n\n") + line
                                         : QStringLiteral("\n") + line;
    report.warning = true;
  }
  Apply(report, paths, settings, keep_view, following);
  return report.frames_replaced;
}

bool LoadSession::LoadLines(const OwnLines& lines, LoadReport& refused) {
  refused = {};
  const bool following = IsFollowing();
  // Nothing of the window changes until the lines are there.
  m_follow->Pause();
  LoadSettings settings = Settings({});
  OwnLinesRules(settings);
  bool started = false;
  LoadReport report = m_load.RunWritten(m_pass, lines.path, lines.shown, settings, lines.write, [&] {
    started = true;
    m_follow->Stop();
    emit Starting();
  });
  if (!started) {
    if (following) m_follow->Resume();
    if (!CloseIfAsked()) refused = report;
    return false;
  }
  if (report.single && report.single->Empty() && !lines.empty.isEmpty()) {
    report.text = lines.shown + QStringLiteral("\n\n") + lines.empty;
    report.warning = false;
  }
  OwnLines named = lines;
  named.write = nullptr;
  Apply(report, {lines.path}, settings, false, false, &named);
  return report.frames_replaced;
}

bool LoadSession::RunAside(const QString& name, const std::function<void(LoadProgressWindow& progress)>& work) {
  m_follow->Pause();
  m_load.RunAside(name, work);
  m_follow->Resume();
  return !CloseIfAsked();
}

bool LoadSession::CloseIfAsked() {
  if (!m_close_after_load) return false;
  m_close_after_load = false;
  emit CloseRequested();
  return true;
}

QStringList LoadSession::ShownNames() const { return m_own.shown.isEmpty() ? m_paths : QStringList{m_own.shown}; }

LoadSettings LoadSession::Settings(const QStringList& paths) const {
  LoadSettings settings = m_settings();
  settings.sinks = m_sinks;
  if (!m_own.shown.isEmpty() && paths == m_paths) OwnLinesRules(settings);
  return settings;
}

bool LoadSession::Reload() {
  if (m_paths.isEmpty() || IsLoading()) return false;
  return Load(m_paths, true);
}

void LoadSession::OnMustReload(const QString& why) {
  if (IsLoading()) return;
  LoadSettings settings = Settings(m_paths);
  m_follow->Pause();
  emit Starting();
  LoadReport report = m_load.Restart(*m_follow->Follower(), ShownNames().front(), settings);
  settings.complete_lines_only = true;
  // Following goes on unattended: what the load has to say goes to the
  // status line rather than into a message box that waits for someone,
  // without the log's name, which the status line need not repeat.
  QStringList said;
  if (report.frames_replaced && report.single && report.single->complete) {
    said = OutcomeLines(*report.single, settings.write_report);
    report.text.clear();
  }
  Apply(report, m_paths, settings, true, true);
  if (IsFollowing()) {
    QString note = why + QStringLiteral(" It was loaded anew.");
    if (!said.isEmpty()) note += QStringLiteral(" ") + said.join(QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    emit FollowNote(note);
  }
}

void LoadSession::Apply(const LoadReport& report, const QStringList& paths, const LoadSettings& settings,
                        bool keep_view, bool following, const OwnLines* own) {
  if (report.frames_replaced) {
    // Before anyone is told: the times are those of the new frames.
    m_reception_times = {};
    if (own != nullptr) {
      m_own = *own;
    } else if (paths != m_paths) {
      m_own = {};
    }
    m_paths = paths;
    m_last_settings = settings;
    m_last_outcome = report.single;
  }
  const bool follow_on =
      following && report.frames_replaced && m_last_outcome && m_paths.size() == 1 && !m_close_after_load;
  if (follow_on) {
    m_follow->Start(m_paths.front(), m_last_settings, *m_last_outcome);
  } else {
    m_follow->Stop();
  }
  if (m_close_after_load) {
    // The user closed the window during the load: nothing more to show or say.
    LoadReport quiet = report;
    quiet.text.clear();
    emit Finished(quiet, keep_view);
    CloseIfAsked();
    return;
  }
  emit Finished(report, keep_view);
}

const std::vector<double>& LoadSession::ReceptionTimes() const {
  ExtendReceptionTimes(m_pass.Frames, m_reception_times);
  return m_reception_times;
}

bool LoadSession::SetFollowing(bool on) {
  if (!on) {
    if (IsFollowing()) m_sinks.End(RunEnd::kStopped);
    m_follow->Stop();
    return true;
  }
  if (IsFollowing()) return true;
  if (!CanFollow()) return false;
  m_follow->Start(m_paths.front(), m_last_settings, *m_last_outcome);
  // The last frame came from a line still being written: the log is read
  // again, following, so that this line waits until its line end arrives.
  if (m_last_outcome->resume.last_line_open && !m_last_settings.complete_lines_only) Reload();
  return true;
}

void LoadSession::CancelAndClose() {
  m_close_after_load = true;
  m_load.Cancel();
}

OutputPlan LoadSession::ShownFiles() const {
  OutputPlan plan;
  for (const QString& path : m_paths) {
    const std::string log = QFile::encodeName(path).toStdString();
    plan.Protect(log, "a log that is shown");
    if (m_own.shown.isEmpty()) plan.Protect(ReportPathFor(log), "a shown log's report");
  }
  if (!m_own.protect.isEmpty()) plan.Protect(QFile::encodeName(m_own.protect).toStdString(), "the archive shown");
  return plan;
}

}  // namespace nevo
