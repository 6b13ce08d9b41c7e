// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_import.h"

#include <QFile>
#include <QFileInfo>

#include "telemetry/archive/archive_sink.h"
#include "telemetry/pass.h"
#include "ui/archive_choice.h"
#include "ui/load_command.h"
#include "ui/load_progress.h"

namespace nevo {

ImportOutcome ImportLogs(Archive& archive, const QStringList& logs, const std::string& station, LoadSettings settings,
                         LoadProgressWindow& progress) {
  ImportOutcome outcome;
  // Every frame loaded goes to the archive through this sink, marked as heard by station.
  ArchiveSink sink(archive, station);
  // Only a frame's reception time places it in the archive, and nothing is
  // written beside the logs.
  settings.prefix_mode = true;
  settings.write_report = false;
  settings.complete_lines_only = false;
  settings.sinks = {&sink};
  std::uint64_t all_bytes = 0;
  // The total size of all the logs drives a single progress share across them; a size that cannot
  // be read counts as 0.
  for (const QString& log : logs) all_bytes += static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(log).size()));
  std::uint64_t bytes_done = 0;
  Pass pass;
  // One pass with its channel table is reused for every log.
  InitChannels(pass.Channels);
  for (int i = 0; i < logs.size(); ++i) {
    const QString name = QFileInfo(logs[i]).fileName();
    // With several logs the progress text adds, for example, " (2 of 5)".
    const QString which = logs.size() == 1 ? QString()
                                           : QStringLiteral(" (") + QString::number(i + 1) + QStringLiteral(" of ") +
                                                 QString::number(logs.size()) + QStringLiteral(")");
    settings.progress = [&](const LoadProgress& step) {
      // The share is the bytes of finished logs plus this log's bytes read, over the total: with
      // 100 of 400 done and 50 read, it is 0.375.
      const double share = all_bytes > 0 ? static_cast<double>(bytes_done + step.bytes_read) / static_cast<double>(all_bytes) : 0.0;
      return progress.Update(QStringLiteral("Adding %1%2 to the archive\n%3 lines").arg(name, which, GroupedNumber(step.lines)),
                             share);
    };
    const LoadOutcome load = LoadTelemetryFile(pass, QFile::encodeName(logs[i]).toStdString(), settings);
    // The log's last batch: a cancel or a refusal later leaves this log whole.
    sink.Flush();
    // Progress then counts this log's whole size, however much of it was read.
    bytes_done += static_cast<std::uint64_t>(std::max<qint64>(0, QFileInfo(logs[i]).size()));
    // offered counts every frame loaded, untimed ones included; those are taken off at the end.
    outcome.offered += load.frames;
    const QStringList said = OutcomeLines(load, false);
    // A cancel stops at once: the cancelled log is neither counted in logs_done nor listed with
    // problems.
    if (load.Cancelled()) {
      outcome.cancelled = true;
      break;
    }
    if (!said.isEmpty()) outcome.log_problems << logs[i] + QStringLiteral(": ") + said.join(QLatin1Char(' '));
    // Once the archive refuses a batch, no further log is read, and this log is not counted as
    // done.
    if (sink.Failure()) break;
    ++outcome.logs_done;
  }
  outcome.added = sink.Added();
  outcome.without_time = sink.WithoutTime();
  // Untimed frames are taken off offered without going below zero; for example, 120 loaded with 20
  // untimed gives 100.
  outcome.offered = outcome.offered > outcome.without_time ? outcome.offered - outcome.without_time : 0;
  outcome.refused = sink.Failure();
  return outcome;
}

QString ImportText(const QString& target, int logs, const ImportOutcome& outcome) {
  QStringList lines;
  if (outcome.refused) {
    lines << QStringLiteral("The archive refused the frames: ") + ReasonText(*outcome.refused);
  }
  if (outcome.cancelled) {
    // logs_done counts only the logs read to their end before the cancel.
    lines << QStringLiteral("Cancelled after ") + QString::number(outcome.logs_done) + QStringLiteral(" of ") +
                 QString::number(logs) + QStringLiteral(" logs; what was read before is in the archive.");
  }
  lines << QStringLiteral("Receptions added: ") + GroupedNumber(outcome.added.receptions);
  lines << QStringLiteral("New frames: ") + GroupedNumber(outcome.added.frames);
  // A refused batch's frames were read but not offered: no count of them is sure.
  if (!outcome.refused) lines << QStringLiteral("Frames already in the archive: ") + GroupedNumber(outcome.FramesThere());
  if (outcome.without_time > 0) {
    lines << QStringLiteral("Lines without a reception time, not added: ") + GroupedNumber(outcome.without_time);
  }
  lines << outcome.log_problems;
  // The summary is the archive's name, a blank line, then one line per fact, with each log's
  // problems last.
  return target + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

}  // namespace nevo
