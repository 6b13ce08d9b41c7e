// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/go_to.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "chart/chart_data.h"
#include "telemetry/frame_store.h"
#include "telemetry/reception_time.h"

namespace nevo {

namespace {

// The reception time a text gives, as a prefix the log would carry.
std::optional<std::int64_t> TimeOf(const std::string& text, const std::vector<double>& times) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char end = 0;
  // The trailing %c counts only when text follows the seconds, making 7 conversions, so
  // "2008-05-13 12:10:30x" is refused here and then fails the time-of-day form too.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) != 6) {
    // A time of day: on the day of the first frame with a reception time.
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &hour, &minute, &second, &end) != 3) return std::nullopt;
    std::optional<double> first;
    for (const double t : times) {
      if (!std::isnan(t)) {
        first = t;
        break;
      }
    }
    if (!first) return std::nullopt;
    // Whole days of 86400 s from time 0, floored; a first time of 90000.5 gives day_start 86400,
    // and "01:00:00" then becomes 90000.
    const auto day_start = static_cast<std::int64_t>(std::floor(*first / 86400)) * 86400;
    return day_start + hour * 3600 + minute * 60 + second;
  }
  char prefix[32];
  // The date and time are rewritten in the log's own prefix form, "2008-05-13 12:10:30" giving
  // "20080513121030:", so ReceptionTime reads them as it reads a frame.
  std::snprintf(prefix, sizeof prefix, "%04d%02d%02d%02d%02d%02d:", year, month, day, hour, minute, second);
  return ReceptionTime(prefix);
}

}  // namespace

std::optional<std::size_t> FrameToGoTo(const QString& text, const FrameStore& frames) {
  QString trimmed = text.trimmed();
  // "#120" and "120" both ask for frame 120.
  if (trimmed.startsWith(QLatin1Char('#'))) trimmed.remove(0, 1);
  bool number = false;
  const qulonglong n = trimmed.toULongLong(&number);
  if (number) {
    // A number outside 1 to the frame count gives none; it is not retried as a time.
    if (n >= 1 && n <= frames.size()) return static_cast<std::size_t>(n);
    return std::nullopt;
  }
  const std::vector<double> times = ReceptionTimes(frames);
  const std::optional<std::int64_t> wanted = TimeOf(trimmed.toStdString(), times);
  if (!wanted) return std::nullopt;
  std::optional<std::size_t> best;
  // Frames without a reception time (NaN) are skipped; the strict less-than keeps the earliest
  // frame when two are equally near, and no timed frame at all leaves best empty.
  double best_distance = HUGE_VAL;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (std::isnan(times[i])) continue;
    const double distance = std::abs(times[i] - static_cast<double>(*wanted));
    if (distance < best_distance) {
      best_distance = distance;
      best = i + 1;
    }
  }
  return best;
}

}  // namespace nevo
