// SPDX-License-Identifier: GPL-3.0-or-later
// A range of an archive in the window. Its frames are written as log lines
// (WriteArchiveLines) to a file without a name, which the load session
// loads as it loads a log, under one progress window with Cancel; each
// line's frame id is kept, so that the receptions of the frame shown can
// be read. While the range's end is open, the archive is asked each second
// whether anyone added to it; the frames added since the last one shown
// are written after the others, and the session's follower adds them to
// the frames shown as it adds a followed log's new frames. It lets go of
// the archive when the session shows other frames.
#pragma once

#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "telemetry/archive/archive.h"
#include "telemetry/archive/reception.h"
#include "ui/lines_file.h"
#include "ui/load_command.h"

namespace nevo {

class LoadSession;

class ArchiveView : public QObject {
  Q_OBJECT
 public:
  // What to show of an archive, and how the window names it.
  struct Shown {
    ArchiveRange range;
    bool follow = false;  // frames added later may belong to the range: they show as they come
    QString name;         // "/data/archive.sqlite, last 24 hours"
    QString file;         // the archive's file, which nothing written from the window may replace; empty for a server
  };

  // The frames are loaded by session, which outlives this. clock gives
  // now, which the progress of a range that starts at a time is measured to.
  ArchiveView(LoadSession& session, QObject* parent, std::function<std::time_t()> clock);
  ~ArchiveView() override;

  // Shows shown.range of archive in place of the frames shown, following
  // it with shown.follow (unless the load was cancelled or failed). False
  // when the frames shown stay as they were, with refused saying why (a
  // warning, or a cancel the user asked for; no text when the window was
  // closed meanwhile): the archive could not be read, or the user
  // cancelled while it was read.
  bool Show(std::unique_ptr<Archive> archive, const Shown& shown, LoadReport& refused);
  [[nodiscard]] bool IsShowing() const { return m_archive != nullptr; }
  // Whether frames added to the archive are added to those shown.
  [[nodiscard]] bool IsFollowing() const;
  // The status line's words while following: "Archive: 121 frames, the
  // last added at 14:03:27", and the last problem reading it.
  [[nodiscard]] QString StatusText() const;

  // The window shows frame n (from 1; 0: none). Its receptions are read
  // once the events of the moment are handled, so that a quick run through
  // the frames reads only those of the last, and said by ReceptionsRead.
  void FrameShown(std::size_t frame);
  // Asks the archive now whether frames were added (a timer does it each
  // second while following).
  void PollNow();

 signals:
  // Frames of an archive are about to load, named name.
  void Loading(const QString& name);
  // An archive's range is shown (and perhaps followed).
  void Opened();
  // No archive's range is shown any more.
  void Closed();
  // The receptions of frame (from 1), or the problem reading them.
  void ReceptionsRead(std::size_t frame, const std::vector<nevo::Reception>& receptions, const QString& problem);
  // StatusText changed.
  void StatusChanged();

 private:
  void Close();
  void ReadReceptions();

  LoadSession& m_session;
  std::function<std::time_t()> m_clock;
  std::unique_ptr<Archive> m_archive;
  ArchiveRange m_range;
  LinesFile m_lines;
  std::vector<std::int64_t> m_ids;  // the frame id of each line: frame n's is m_ids[n - 1]
  std::int64_t m_last_id = 0;       // the highest id written
  bool m_follow = false;
  bool m_read_failed = false;  // the last look failed: look again whatever Changed() says
  QString m_note;              // the last problem reading the archive while following
  QTime m_last_added;          // when frames were last added, invalid before
  QTimer m_poll;
  QTimer m_receptions_soon;
  std::size_t m_shown_frame = 0;
};

}  // namespace nevo
