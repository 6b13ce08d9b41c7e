// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/alarms_model.h"

#include <QBrush>
#include <QColor>

#include "telemetry/limits/limits_file.h"
#include "telemetry/pass.h"
#include "telemetry/reception_time.h"
#include "telemetry/text_encoding.h"

namespace nevo {

// The channel table is filled once here, and data reads every row's channel name and unit from it.
AlarmsModel::AlarmsModel(QObject* parent) : QAbstractTableModel(parent) { InitChannels(m_channels); }

AlarmsModel::~AlarmsModel() = default;

void AlarmsModel::Reset(const Pass& pass, const Limits& limits) {
  beginResetModel();
  m_limits = limits;
  // With no limits set, m_watch stays null: Look is skipped, Extend returns nothing and Onsets
  // gives zeros.
  m_watch = AnyLimits(limits) ? std::make_unique<LimitWatch>(limits) : nullptr;
  // Setting m_seen back to 0 makes Look start at frame 1, so the reset list holds the rows of
  // every frame the pass has.
  m_seen = 0;
  m_rows.clear();
  if (m_watch) Look(pass);
  endResetModel();
}

std::vector<AlarmRow> AlarmsModel::Extend(const Pass& pass) {
  // Returns no rows when no limits are set or when the pass holds no frame past those already
  // looked at, and that includes a pass that has shrunk.
  if (!m_watch || pass.Frames.size() <= m_seen) return {};
  const std::size_t before = m_rows.size();
  std::vector<AlarmRow> rows;
  // Look appends to m_rows. The old rows are parked in rows while Look fills an empty m_rows, and
  // swapping back leaves only the new rows in rows, so they can be announced before they join the
  // model.
  rows.swap(m_rows);
  Look(pass);
  rows.swap(m_rows);
  if (!rows.empty()) {
    // For example, 10 rows before and 3 new ones insert rows 10 to 12.
    beginInsertRows({}, static_cast<int>(before), static_cast<int>(before + rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
  }
  return rows;
}

void AlarmsModel::Look(const Pass& pass) {
  std::vector<LimitEvent> events;
  // Frames are indexed from 1, so n runs from m_seen + 1 up to the size inclusive. With m_seen 5
  // and 8 frames, frames 6, 7 and 8 are looked at.
  for (std::uint64_t n = m_seen + 1; n <= pass.Frames.size(); ++n) {
    const FrameRecord frame = pass.Frames[n];
    events.clear();
    // events is cleared for each frame, so only this frame's changes become rows; one frame may
    // give several.
    m_watch->Look(frame.Analog, frame.Values, events);
    for (const LimitEvent& event : events) {
      // A frame whose prefix yields no reception time gets kNoReceptionTime, which data shows as
      // an empty cell.
      m_rows.push_back({n, ReceptionTime(frame.Prefix).value_or(kNoReceptionTime), event});
    }
  }
  m_seen = pass.Frames.size();
}

std::array<std::uint64_t, kChannelCount> AlarmsModel::Onsets() const {
  std::array<std::uint64_t, kChannelCount> onsets{};
  // Without a watch, every channel's count stays 0.
  if (!m_watch) return onsets;
  for (int c = 0; c < kChannelCount; ++c) onsets[static_cast<std::size_t>(c)] = m_watch->Onsets(c);
  return onsets;
}

int AlarmsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AlarmsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant AlarmsModel::data(const QModelIndex& index, int role) const {
  // A row past the end gives an empty value instead of reading beyond m_rows.
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  const AlarmRow& row = m_rows[static_cast<std::size_t>(index.row())];
  const LimitEvent& event = row.event;
  if (role == Qt::BackgroundRole) {
    // Light tints, with dark text whatever the palette.
    if (IsRed(event.state)) return QBrush(QColor(255, 190, 190));
    // Red states are tested first; a severity-1 state that is not red gets amber, and every other
    // state keeps the palette's background.
    if (Severity(event.state) == 1) return QBrush(QColor(255, 226, 150));
    return {};
  }
  if (role == Qt::ForegroundRole) {
    // Black text on every row not within limits keeps it readable on the light tints, even under a
    // dark palette.
    return event.state == LimitState::kWithin ? QVariant() : QVariant(QBrush(Qt::black));
  }
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kFrame || index.column() == kValue ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                 : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kFrame:
      return QString::number(row.frame);
    case kReceived:
      return row.received == kNoReceptionTime
                 ? QString()
                 : QString::fromStdString(FormatReceptionTime(row.received, TimeDetail::kSeconds));
    case kChannel:
      return QString::fromStdString(LimitsName(m_channels, event.channel));
    case kValue: {
      // The unit is converted from Windows-1252 to UTF-8 and follows the value after one space; an
      // empty unit adds nothing.
      const std::string unit = m_channels[static_cast<std::size_t>(event.channel)].Unit;
      return QString::fromStdString(ChannelValueText(event.channel, event.value) +
                                    (unit.empty() ? std::string() : " " + Windows1252ToUtf8(unit)));
    }
    case kState:
      return QString::fromStdString(LimitStateWords(m_limits, event));
    default:
      return {};
  }
}

QVariant AlarmsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumns] = {"Frame", "Received (UTC)", "Channel", "Value", "State"};
  // A section outside 0 to kColumns - 1 gets no title.
  return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}

}  // namespace nevo
