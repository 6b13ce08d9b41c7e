// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_view.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "telemetry/archive/archive_lines.h"
#include "ui/archive_choice.h"
#include "ui/follow_command.h"
#include "ui/follow_status.h"
#include "ui/load_command.h"
#include "ui/load_progress.h"
#include "ui/load_session.h"

namespace nevo {

namespace {

// How often a long read tells its progress, in frames: often enough for
// Cancel to answer at once, seldom enough to cost nothing.
constexpr std::uint64_t kFramesPerTell = 4096;

// The archive as WriteArchiveLines reads it, telling the progress window
// how far the read is every few thousand frames and stopping when the user
// cancels. The share read is measured in time where the range starts at a
// time (frames come in time order), otherwise in frames of the archive.
class ReadWithProgress final : public Archive {
 public:
  using Tell = std::function<bool(std::uint64_t frames, double share)>;
  ReadWithProgress(Archive& archive, std::int64_t now, Tell tell)
      : m_archive(archive), m_now(now), m_tell(std::move(tell)) {}

  std::optional<Problem> Read(const ArchiveRange& range,
                              const std::function<bool(const ArchivedFrame&)>& each) override {
    const double all = range.from ? 0.0 : static_cast<double>(m_archive.Frames());
    const double start = range.from ? static_cast<double>(*range.from) : 0.0;
    const double span = range.from ? static_cast<double>(range.to.value_or(m_now)) - start : 0.0;
    return m_archive.Read(range, [&](const ArchivedFrame& frame) {
      if (++m_frames % kFramesPerTell == 0) {
        const double share = range.from ? (span > 0 ? (static_cast<double>(frame.first_heard) - start) / span : 0.0)
                                        : (all > 0 ? static_cast<double>(m_frames) / all : 0.0);
        if (!m_tell(m_frames, share)) {
          m_stopped = true;
          return false;
        }
      }
      return each(frame);
    });
  }
  [[nodiscard]] bool Stopped() const { return m_stopped; }
  [[nodiscard]] std::uint64_t FramesRead() const { return m_frames; }

  std::optional<Problem> Add(std::span<const Reception> receptions, ArchiveAdded& added,
                             const ReadPoint* point) override {
    return m_archive.Add(receptions, added, point);
  }
  std::optional<Problem> ReadPoints(const std::string& station, std::vector<ReadPoint>& points) override {
    return m_archive.ReadPoints(station, points);
  }
  std::optional<Problem> ReceptionsOf(std::int64_t id, std::vector<Reception>& receptions) override {
    return m_archive.ReceptionsOf(id, receptions);
  }
  std::optional<Problem> Stations(std::vector<std::string>& calls) override { return m_archive.Stations(calls); }
  bool Changed() override { return m_archive.Changed(); }
  std::uint64_t Frames() override { return m_archive.Frames(); }
  std::uint64_t Receptions() override { return m_archive.Receptions(); }
  const std::string& Where() const override { return m_archive.Where(); }

 private:
  Archive& m_archive;
  std::int64_t m_now;
  Tell m_tell;
  std::uint64_t m_frames = 0;
  bool m_stopped = false;
};

}  // namespace

ArchiveView::ArchiveView(LoadSession& session, QObject* parent, std::function<std::time_t()> clock)
    : QObject(parent), m_session(session), m_clock(std::move(clock)) {
  // Asking costs one small query: each second keeps new frames within the
  // few seconds a user waits for them.
  m_poll.setInterval(1000);
  connect(&m_poll, &QTimer::timeout, this, &ArchiveView::PollNow);
  m_receptions_soon.setSingleShot(true);
  m_receptions_soon.setInterval(0);
  connect(&m_receptions_soon, &QTimer::timeout, this, &ArchiveView::ReadReceptions);
  // Other frames shown (another log, a new range): this range is done with.
  connect(&m_session, &LoadSession::Finished, this, [this](const LoadReport& report, bool /*keep_view*/) {
    if (m_archive && report.frames_replaced && !m_session.ShowsLines(m_lines.Path())) Close();
  });
}

ArchiveView::~ArchiveView() = default;

bool ArchiveView::Show(std::unique_ptr<Archive> archive, const Shown& shown, LoadReport& refused) {
  LinesFile lines_file;
  QString why;
  if (!lines_file.Open(why)) {
    refused.text = shown.name + QStringLiteral("\n\n") + why;
    refused.warning = true;
    return false;
  }
  // What anyone adds from now on is looked for while following.
  (void)archive->Changed();
  ArchiveLines lines;
  OwnLines own;
  own.path = lines_file.Path();
  own.shown = shown.name;
  own.protect = shown.file;
  own.empty = shown.follow ? QStringLiteral("No frame of the archive is in this range yet; frames added to it show as they come.")
                           : QStringLiteral("No frame of the archive is in this range.");
  // The progress names the archive by the last part of the name, as it names a log.
  const QString short_name = QFileInfo(shown.name).fileName();
  own.write = [&](LoadProgressWindow& progress, LoadReport& said) {
    ReadWithProgress reader(*archive, static_cast<std::int64_t>(m_clock()), [&](std::uint64_t frames, double share) {
      return progress.Update(QStringLiteral("Reading %1\n%2 frames from the archive").arg(short_name, GroupedNumber(frames)),
                             share);
    });
    const std::optional<Problem> problem = WriteArchiveLines(reader, shown.range, lines_file.Fd(), lines, true);
    if (reader.Stopped()) {
      said.text = shown.name + QStringLiteral("\n\nReading the archive was cancelled after ") +
                     GroupedNumber(reader.FramesRead()) + QStringLiteral(" frames; the frames shown stay as they were.");
      return false;
    }
    if (problem) {
      said.text = shown.name + QStringLiteral("\n\nThe archive cannot be read: ") + ReasonText(*problem) +
                  QStringLiteral(" The frames shown stay as they were.");
      said.warning = true;
      return false;
    }
    emit Loading(shown.name);
    return true;
  };
  if (!m_session.LoadLines(own, refused)) return false;
  // The frames shown are the range's now (Close let go of any range before).
  Close();
  m_archive = std::move(archive);
  m_lines = std::move(lines_file);
  m_ids = std::move(lines.ids);
  m_last_id = lines.last_id;
  m_range = shown.range;
  m_note.clear();
  m_last_added = QTime();
  m_read_failed = false;
  // A cancelled load shows the frames read so far, and stays so.
  const std::optional<LoadOutcome>& outcome = m_session.LastOutcome();
  if (shown.follow && outcome && outcome->complete && !outcome->Cancelled() && m_session.SetFollowing(true)) {
    m_follow = true;
    m_poll.start();
  }
  emit Opened();
  emit StatusChanged();
  m_receptions_soon.start();
  return true;
}

void ArchiveView::Close() {
  if (!m_archive) return;
  m_poll.stop();
  m_follow = false;
  m_archive.reset();
  m_lines.Close();
  m_ids.clear();
  m_ids.shrink_to_fit();
  emit Closed();
}

bool ArchiveView::IsFollowing() const { return m_follow && m_session.IsFollowing(); }

QString ArchiveView::StatusText() const {
  if (!IsFollowing()) return {};
  QString text = QStringLiteral("Archive: ") + GroupedNumber(m_ids.size()) +
                 (m_ids.size() == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames"));
  text += m_last_added.isValid() ? QStringLiteral(", the last added at ") + ClockText(m_last_added)
                                 : QStringLiteral("; frames added to the archive show as they come");
  if (!m_note.isEmpty()) text += QStringLiteral("   ") + m_note;
  return text;
}

void ArchiveView::PollNow() {
  if (!m_follow || m_session.IsLoading()) return;
  if (!m_session.IsFollowing()) {
    // Following ended (the window closes, or the lines were loaded anew
    // and failed): the frames shown stay, with their receptions.
    m_poll.stop();
    m_follow = false;
    emit StatusChanged();
    return;
  }
  if (!m_archive->Changed() && !m_read_failed) return;
  ArchiveRange range = m_range;
  range.after_id = m_last_id;
  ArchiveLines lines;
  const std::uint64_t end = m_lines.Size();
  if (const std::optional<Problem> problem = WriteArchiveLines(*m_archive, range, m_lines.Fd(), lines, true)) {
    // No half line stays; the same frames are read again at the next look.
    m_lines.CutTo(end);
    m_read_failed = true;
    m_note = ClockText(QTime::currentTime()) + QStringLiteral(": the archive cannot be read (") + ReasonWords(*problem) +
             QStringLiteral("); tried again each second.");
    emit StatusChanged();
    return;
  }
  const bool was_failing = m_read_failed;
  m_read_failed = false;
  if (was_failing) m_note.clear();
  if (!lines.ids.empty()) {
    m_ids.insert(m_ids.end(), lines.ids.begin(), lines.ids.end());
    m_last_id = std::max(m_last_id, lines.last_id);
    m_last_added = QTime::currentTime();
    // The follower decodes the new lines and the window shows them as it
    // shows a followed log's new frames.
    if (FollowCommand* follower = m_session.Follower()) follower->PollNow();
  }
  // The frame shown may have been heard again, by another station or way.
  m_receptions_soon.start();
  if (!lines.ids.empty() || was_failing) emit StatusChanged();
}

void ArchiveView::FrameShown(std::size_t frame) {
  m_shown_frame = frame;
  if (m_archive) m_receptions_soon.start();
}

void ArchiveView::ReadReceptions() {
  if (!m_archive) return;
  std::vector<Reception> receptions;
  QString problem;
  if (m_shown_frame >= 1 && m_shown_frame <= m_ids.size()) {
    if (const std::optional<Problem> failed = m_archive->ReceptionsOf(m_ids[m_shown_frame - 1], receptions)) {
      problem = ReasonWords(*failed);
    }
  }
  emit ReceptionsRead(m_shown_frame, receptions, problem);
}

}  // namespace nevo
