// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's words while a log is followed: how many frames there
// are, when the last came, and the last note about the log (another file
// at its name, the name gone, the log loaded anew) with the time it came,
// kept until the next note so that a note is not lost to the next frame.
#pragma once

#include <QLabel>
#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>

namespace nevo {

class FollowStatus : public QLabel {
  Q_OBJECT
 public:
  // clock gives the time of day the line shows (the system's by default).
  explicit FollowStatus(QWidget* parent, std::function<QTime()> clock = [] { return QTime::currentTime(); });

  // Following starts: no note yet.
  void Reset() { m_note.clear(); }
  // frames are there now, the last just come; a note, when given, replaces the one shown.
  void Show(std::uint64_t frames, const QString& note = {});

 private:
  std::function<QTime()> m_clock;
  QString m_note;
};

// hh:mm:ss, the same in every locale.
[[nodiscard]] QString ClockText(QTime time);

}  // namespace nevo
