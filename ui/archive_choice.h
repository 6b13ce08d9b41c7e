// SPDX-License-Identifier: GPL-3.0-or-later
// What File, Open Archive chooses: which archive, which span of time and
// which receiving stations; the range of the archive that choice reads at
// a given moment, and how the window names it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "telemetry/archive/archive.h"
#include "telemetry/problem.h"

namespace nevo {

enum class ArchiveSpan { kLastDay, kLastWeek, kLastMonth, kEverything, kBetween };

struct ArchiveChoice {
  // A file or a postgresql:// URI as the user gave it, perhaps with a
  // password: kept in memory only, never stored or shown.
  QString target;
  ArchiveSpan span = ArchiveSpan::kLastDay;
  QDateTime from;  // UTC, both included: the bounds of kBetween
  QDateTime to;
  // The receiving stations whose frames show (a frame one of them heard);
  // empty: every station, those the archive learns later too.
  QStringList stations;
};

// The archive's range of choice at now (seconds since 1970, UTC). The last
// hours and days, and everything, end open: frames heard after now belong
// to them.
[[nodiscard]] ArchiveRange RangeOf(const ArchiveChoice& choice, std::int64_t now);
// Whether frames added to the archive later may belong to the range.
[[nodiscard]] bool EndsOpen(const ArchiveChoice& choice);

// The range as the window names it after the archive: "last 24 hours",
// "everything", "2008-05-13 12:00:00 to 2008-05-14 12:00:00 UTC"; with
// "; stations DK0ABC, (no call)" when some stations are left out.
[[nodiscard]] QString RangeText(const ArchiveChoice& choice);

// How the window names a receiving station: its call, or "(no call)" for
// the station that is not known (the frames of a downloaded log).
[[nodiscard]] QString StationName(const std::string& call);

// The archive as the window names it: the file, or the server and
// database without any password.
[[nodiscard]] QString ShownTarget(const QString& target);
// An archive's reason (a server's message, perhaps ending in a stop, a
// question or a line end) as the end of the window's sentence: with one
// stop, or its own question mark.
[[nodiscard]] QString ReasonText(const Problem& problem);
// The same without an end, for the middle of a sentence.
[[nodiscard]] QString ReasonWords(const Problem& problem);

// target as the core takes it: a file's name in the system's encoding.
[[nodiscard]] std::string TargetBytes(const QString& target);

}  // namespace nevo
