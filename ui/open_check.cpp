// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/open_check.h"

#include <QFile>
#include <QFileInfo>

#include "telemetry/load/log_shape.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// Builds the question. Example: name a.bin with 7 of 8 lines not frames gives "a.bin does not look
// like a telemetry log (7 of 8 lines are not frames). Open it anyway?". The singular wording is
// used only when lines is 1.
QString NotALogQuestion(const QString& name, std::size_t not_frames, std::size_t lines) {
  const QString counts = QString::number(not_frames) + QStringLiteral(" of ") + QString::number(lines) +
                         (lines == 1 ? QStringLiteral(" line is not a frame") : QStringLiteral(" lines are not frames"));
  return name + QStringLiteral(" does not look like a telemetry log (") + counts + QStringLiteral("). Open it anyway?");
}

}  // namespace

// Looks at each path in turn and asks only about the files that are mostly not frames. The first
// No returns false, and the later files are never looked at. A file that LookAtLogStart cannot
// read (nullopt) passes, and so does a file that looks like a log.
bool MayOpenAsLogs(const QStringList& paths, bool prefix_mode, MessageBox& messages, QWidget* parent,
                   const QString& title) {
  for (const QString& path : paths) {
    const std::optional<LogShape> shape = LookAtLogStart(QFile::encodeName(path).toStdString(), prefix_mode);
    if (!shape || !shape->MostlyNotFrames()) continue;
    if (!messages.Question(parent, title, NotALogQuestion(QFileInfo(path).fileName(), shape->not_frames, shape->lines))) {
      return false;
    }
  }
  return true;
}

}  // namespace nevo
