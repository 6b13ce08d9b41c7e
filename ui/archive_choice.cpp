// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_choice.h"

#include <QFile>

#include "telemetry/archive/archive_target.h"
#include "telemetry/reception_time.h"

namespace nevo {

namespace {

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

}  // namespace

ArchiveRange RangeOf(const ArchiveChoice& choice, std::int64_t now) {
  ArchiveRange range;
  // The window shows who heard a frame when it is shown, not counts for all.
  range.counts = false;
  switch (choice.span) {
    case ArchiveSpan::kLastDay:
      // Relative spans count back from now and set no end, so frames heard later still fall
      // inside. For example, now 1,000,000 gives from 913,600 for the last day.
      range.from = now - kDaySeconds;
      break;
    case ArchiveSpan::kLastWeek:
      range.from = now - 7 * kDaySeconds;
      break;
    case ArchiveSpan::kLastMonth:
      // A month is taken as 30 days.
      range.from = now - 30 * kDaySeconds;
      break;
    case ArchiveSpan::kEverything:
      // Everything sets neither bound.
      break;
    case ArchiveSpan::kBetween:
      // Between uses both QDateTime bounds as whole seconds since 1970.
      range.from = choice.from.toSecsSinceEpoch();
      range.to = choice.to.toSecsSinceEpoch();
      break;
  }
  // Station calls are passed on as UTF-8 strings; an empty list leaves the range open to every
  // station.
  for (const QString& station : choice.stations) range.stations.push_back(station.toStdString());
  return range;
}

bool EndsOpen(const ArchiveChoice& choice) { return choice.span != ArchiveSpan::kBetween; }

QString StationName(const std::string& call) {
  return call.empty() ? QStringLiteral("(no call)") : QString::fromStdString(call);
}

QString RangeText(const ArchiveChoice& choice) {
  QString text;
  switch (choice.span) {
    case ArchiveSpan::kLastDay:
      text = QStringLiteral("last 24 hours");
      break;
    case ArchiveSpan::kLastWeek:
      text = QStringLiteral("last 7 days");
      break;
    case ArchiveSpan::kLastMonth:
      text = QStringLiteral("last 30 days");
      break;
    case ArchiveSpan::kEverything:
      text = QStringLiteral("everything");
      break;
    case ArchiveSpan::kBetween:
      text = QString::fromStdString(FormatReceptionTime(choice.from.toSecsSinceEpoch(), TimeDetail::kSeconds)) +
             QStringLiteral(" to ") +
             QString::fromStdString(FormatReceptionTime(choice.to.toSecsSinceEpoch(), TimeDetail::kSeconds)) +
             QStringLiteral(" UTC");
      break;
  }
  if (!choice.stations.isEmpty()) {
    QStringList names;
    // Each station is named as StationName names it, so an empty call reads "(no call)".
    for (const QString& station : choice.stations) names << StationName(station.toStdString());
    // One name takes "station", more than one take "stations".
    text += (names.size() == 1 ? QStringLiteral("; station ") : QStringLiteral("; stations ")) +
            names.join(QStringLiteral(", "));
  }
  return text;
}

QString ReasonWords(const Problem& problem) {
  QString text = QString::fromLocal8Bit(problem.text).trimmed();
  while (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text.trimmed();
}

QString ReasonText(const Problem& problem) {
  const QString text = ReasonWords(problem);
  // One stop is added unless the words are empty or end in their own question or exclamation mark.
  // "Denied" becomes "Denied.", while "Why?" stays as it is.
  return text.isEmpty() || text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('!')) ? text
                                                                                               : text + QStringLiteral(".");
}

std::string TargetBytes(const QString& target) {
  // A server address passes through as UTF-8 text, while a file name goes through
  // QFile::encodeName into the local file system's encoding.
  return IsServerArchive(target.toStdString()) ? target.toStdString() : QFile::encodeName(target).toStdString();
}

QString ShownTarget(const QString& target) {
  const std::string bytes = TargetBytes(target);
  // A file target is shown as given; a server target is shown in the form ShownArchiveTarget gives
  // it.
  return IsServerArchive(bytes) ? QString::fromStdString(ShownArchiveTarget(bytes)) : target;
}

}  // namespace nevo
