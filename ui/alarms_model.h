// SPDX-License-Identifier: GPL-3.0-or-later
// The Alarms list's rows: each onset, change and clear of a limit violation
// in the frames shown, in frame order, found by the limit watch. A log that
// grows adds rows for its new frames only; a new load or new limits start
// the list again. A row's state is said in words, its colour only repeats it.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <climits>
#include <memory>
#include <vector>

#include "telemetry/limits/limit_watch.h"

namespace nevo {

struct Pass;

// A row: a channel's state changed at a frame.
struct AlarmRow {
  std::uint64_t frame;    // from 1
  std::int64_t received;  // seconds since 1970, UTC; kNoReceptionTime: none
  LimitEvent event;
};
inline constexpr std::int64_t kNoReceptionTime = INT64_MIN;

class AlarmsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kFrame, kReceived, kChannel, kValue, kState, kColumns };

  explicit AlarmsModel(QObject* parent = nullptr);
  ~AlarmsModel() override;

  // The rows of every frame pass holds, against limits.
  void Reset(const Pass& pass, const Limits& limits);
  // Adds the rows of the frames pass holds past those seen, and returns them.
  std::vector<AlarmRow> Extend(const Pass& pass);

  // The frame (from 1) of a row.
  [[nodiscard]] std::uint64_t FrameOf(int row) const { return m_rows[static_cast<std::size_t>(row)].frame; }
  // Violations begun, by channel, in the frames seen.
  [[nodiscard]] std::array<std::uint64_t, kChannelCount> Onsets() const;
  [[nodiscard]] const Limits& CurrentLimits() const { return m_limits; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // Looks at the frames from m_seen + 1 on, appending their rows.
  void Look(const Pass& pass);

  Limits m_limits{};
  std::unique_ptr<LimitWatch> m_watch;
  ChannelTable m_channels;
  std::uint64_t m_seen = 0;
  std::vector<AlarmRow> m_rows;
};

}  // namespace nevo
