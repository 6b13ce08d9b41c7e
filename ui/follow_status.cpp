// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/follow_status.h"

#include <cstdio>

#include "ui/window_toolkit.h"

namespace nevo {

// Formatted by hand rather than with QTime's locale-aware text, so 9:05:03 always reads
// "09:05:03"; 16 bytes hold the eight characters and the terminator.
QString ClockText(QTime time) {
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", time.hour(), time.minute(), time.second());
  return QString::fromLatin1(clock);
}

FollowStatus::FollowStatus(QWidget* parent, std::function<QTime()> clock) : QLabel(parent), m_clock(std::move(clock)) {
  setObjectName(QStringLiteral("FollowStatus"));
  setFont(InterfaceFont(8));
}

// The clock is read once, so a new note and "last at" carry the same time. An empty note keeps the
// earlier m_note, which is shown and set as the tooltip until another note or Reset.
void FollowStatus::Show(std::uint64_t frames, const QString& note) {
  const QString now = ClockText(m_clock());
  if (!note.isEmpty()) m_note = now + QStringLiteral(": ") + note;
  QString text = QStringLiteral("Following: ") + QString::number(frames) + QStringLiteral(" frames, last at ") + now;
  if (!m_note.isEmpty()) text += QStringLiteral("   ") + m_note;
  setText(text);
  setToolTip(m_note);
}

}  // namespace nevo
