// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/csv_export_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>

#include "chart/chart_data.h"
#include "telemetry/load/log_shape.h"
#include "telemetry/outputs/output_plan.h"
#include "ui/channel_chart.h"
#include "ui/dialog_folders.h"
#include "ui/load_session.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// What the file at path is, as the question before replacing it says.
QString DescribeFile(const QString& path) {
  const std::optional<LogShape> shape = LookAtLogStart(QFile::encodeName(path).toStdString(), true);
  if (shape && shape->lines > 0 && !shape->MostlyNotFrames()) return QStringLiteral("a telemetry log");
  return QStringLiteral("a file of ") + QString::number(QFileInfo(path).size()) + QStringLiteral(" bytes");
}

}  // namespace

CsvSelection ChartDataSelection(const ChannelChart& chart) {
  CsvSelection selection;
  // Every frame whose point is drawn, those in the room at the edges too.
  const auto [first_x, last_x] = chart.DrawnRange();
  std::uint32_t first = UINT32_MAX;
  std::uint32_t last = 0;
  for (const ChartSeries& series : chart.Series()) {
    selection.channels.push_back(series.channel);
    // A time axis may run back now and then: every point in view counts.
    for (const ChartPoint& point : PointsInView(series.points, first_x, last_x)) {
      if (point.x < first_x || point.x > last_x) continue;  // the neighbours a line runs to
      first = std::min(first, point.frame);
      last = std::max(last, point.frame);
    }
  }
  std::sort(selection.channels.begin(), selection.channels.end());
  // No point in view: no row, only the header.
  selection.first = first;
  selection.last = last;
  return selection;
}

CsvExportCommand::CsvExportCommand(QWidget* window, const QString& title, FileDialog& file_dialog,
                                   MessageBox& messages, DialogFolders& folders, const Pass& pass,
                                   const LoadSession& session)
    : QObject(window),
      m_window(window),
      m_title(title),
      m_file_dialog(file_dialog),
      m_messages(messages),
      m_folders(folders),
      m_pass(pass),
      m_session(session) {}

QString CsvExportCommand::AskPath(QWidget* from, const QString& title, const QString& name) {
  const QFileInfo log(m_session.ShownNames().value(0));
  const QString folder = m_folders.Folder(DialogFolders::Kind::kCsv, log.absolutePath());
  // The rules of ExportTo ask about a file there, saying what it is.
  // Its folder is remembered once the file is written (ExportTo): a refused
  // place is not where the next export starts.
  return m_file_dialog.SaveFile(from, title, QDir(folder).filePath(name),
                                QStringLiteral("CSV Files (*.csv);;All Files (*)"), false);
}

bool CsvExportCommand::Run() {
  if (m_pass.Frames.empty()) return false;
  const QString path = AskPath(m_window, QStringLiteral("Export CSV"),
                               QFileInfo(m_session.ShownNames().value(0)).completeBaseName() + QStringLiteral(".csv"));
  return !path.isEmpty() && ExportTo(path);
}

bool CsvExportCommand::RunChartData(const CsvSelection& selection, QWidget* from) {
  if (m_pass.Frames.empty()) return false;
  if (from == nullptr) from = m_window;
  const QString path =
      AskPath(from, QStringLiteral("Export Chart Data"),
              QFileInfo(m_session.ShownNames().value(0)).completeBaseName() + QStringLiteral("-chart.csv"));
  return !path.isEmpty() && ExportTo(path, selection, from);
}

bool CsvExportCommand::ExportTo(const QString& path, const CsvSelection& selection, QWidget* from) {
  if (from == nullptr) from = m_window;
  const std::string target = QFile::encodeName(path).toStdString();
  const OutputPlan plan = m_session.ShownFiles();
  bool force = false;
  const OutputPlan::CsvVerdict target_verdict = plan.CsvTarget(target);
  if (target_verdict.verdict == OutputPlan::Verdict::kNever) {
    m_messages.Warning(from, m_title,
                       path + QStringLiteral("\n\nThe CSV file was not written: ") +
                           QString::fromLocal8Bit(target_verdict.why) + QStringLiteral("."));
    return false;
  }
  if (target_verdict.verdict == OutputPlan::Verdict::kAsk) {
    const QString question = path + QStringLiteral("\n\nThis is ") + DescribeFile(path) +
                             QStringLiteral(", not a CSV export of this program. Replace it with ") +
                             (selection.channels.empty() ? QStringLiteral("the CSV export?") : QStringLiteral("the chart's data?"));
    if (!m_messages.Question(from, m_title, question)) return false;
    force = true;
  }
  // Several logs: each row says which log it is from.
  const CsvFileRules rules{force, plan.Protected(), m_pass.LogFileNames.size() > 1, {}, selection};
  if (const std::optional<Problem> problem = WriteCsvFile(m_pass, target, rules)) {
    m_messages.Warning(from, m_title,
                       path + QStringLiteral("\n\nThe CSV file was not written: ") +
                           QString::fromLocal8Bit(problem->text) + QStringLiteral("."));
    return false;
  }
  std::size_t frames = 0;
  const std::size_t last = std::min(selection.last, m_pass.Frames.size());
  for (std::size_t n = std::max<std::size_t>(selection.first, 1); n <= last; ++n) frames += selection.HasRow(m_pass, n);
  m_folders.Remember(DialogFolders::Kind::kCsv, path);
  emit Written(QString::number(frames) + (frames == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames")) +
               QStringLiteral(" written to ") + QFileInfo(path).fileName(),
               from);
  return true;
}

}  // namespace nevo
