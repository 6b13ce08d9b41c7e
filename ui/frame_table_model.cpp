// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_table_model.h"

#include <QBrush>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry/packet_header.h"
#include "telemetry/pass.h"
#include "telemetry/reception_time.h"
#include "telemetry/text_encoding.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

// Sensor frames carry the channels below kFirstAnalogChannel and analog frames the rest; any other
// cell has no value.
bool Carries(const FrameStore& frames, std::size_t n, int channel) {
  return (channel >= kFirstAnalogChannel) == frames.IsAnalog(n);
}

// Only the kFailed55 and kFailed54 results mark a row: the tooltip, the colour and "sensor
// (repaired)".
bool IsRepaired(const FrameStore& frames, std::size_t n) {
  const SensorRepair repair = frames.Repair(n);
  return repair == SensorRepair::kFailed55 || repair == SensorRepair::kFailed54;
}

}  // namespace

// The channel table gives the names and units of the channel headers.
FrameTableModel::FrameTableModel(const Pass& pass, QObject* parent) : QAbstractTableModel(parent), m_pass(pass) {
  InitChannels(m_channels);
}

// The kind test comes first because it is cheap. The prefix is read for a time only when a bound
// is set, and a frame without a reception time fails either bound; both bounds are included.
bool FrameTableModel::Passes(std::size_t frame) const {
  const FrameStore& frames = m_pass.Frames;
  if (m_filter.kinds == Kinds::kSensor && frames.IsAnalog(frame)) return false;
  if (m_filter.kinds == Kinds::kAnalog && !frames.IsAnalog(frame)) return false;
  if (m_filter.from || m_filter.to) {
    const std::optional<std::int64_t> received = ReceptionTime(frames.Prefix(frame));
    if (!received) return false;
    if (m_filter.from && *received < *m_filter.from) return false;
    if (m_filter.to && *received > *m_filter.to) return false;
  }
  return true;
}

// Frames are numbered from 1. m_seen marks every frame up to count as looked at, so Grew starts
// after it. Sort also rebuilds m_row_of.
void FrameTableModel::Rebuild() {
  const std::size_t count = m_pass.Frames.size();
  m_rows.clear();
  m_rows.reserve(count);
  for (std::size_t n = 1; n <= count; ++n) {
    if (Passes(n)) m_rows.push_back(static_cast<std::uint32_t>(n));
  }
  m_seen = count;
  Sort();
}

// No sort column (-1) and kFrame order rows by number; every other column sorts on keys worked out
// once per row.
void FrameTableModel::Sort() {
  const bool down = m_sort_order == Qt::DescendingOrder;
  const FrameStore& frames = m_pass.Frames;
  // One key per row, worked out once: a sort of a million rows compares
  // keys, never cells. Rows without a key go last either way.
  const auto sort_by = [&](auto key_of, auto none) {
    using Key = decltype(key_of(std::uint32_t{}));
    std::vector<std::pair<Key, std::uint32_t>> keyed;
    keyed.reserve(m_rows.size());
    for (const std::uint32_t n : m_rows) keyed.emplace_back(key_of(n), n);
    // stable_sort keeps frame order among equal keys. Keyless rows go after keyed ones in both
    // directions, and two keyless rows count as equal: values 3, none, 1 give 1, 3, none ascending
    // and 3, 1, none descending.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      if (none(a.first) || none(b.first)) return !none(a.first) && none(b.first);
      return down ? b.first < a.first : a.first < b.first;
    });
    // The keys are dropped, and only the frame numbers go back into the rows.
    for (std::size_t i = 0; i < keyed.size(); ++i) m_rows[i] = keyed[i].second;
  };
  // A frame without a readable header sorts as an empty source, since none is never true for
  // strings: it comes first ascending and last descending.
  if (m_sort_column == kSource) {
    sort_by(
        [&](std::uint32_t n) {
          const std::optional<PacketHeader> header = ReadPacketHeader(frames.Prefix(n));
          return header ? header->source : std::string_view();
        },
        [](std::string_view) { return false; });
  } else if (m_sort_column > kFrame) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    sort_by(
        [&](std::uint32_t n) {
          if (m_sort_column == kReceived) {
            const auto received = ReceptionTime(frames.Prefix(n));
            return received ? static_cast<double>(*received) : kNone;
          }
          // Sensor frames (0) come before analog ones (1) in ascending order.
          if (m_sort_column == kKind) return frames.IsAnalog(n) ? 1.0 : 0.0;
          const int channel = m_sort_column - kFirstChannel;
          return Carries(frames, n, channel) ? frames.Value(n, channel) : kNone;
        },
        [](double key) { return std::isnan(key); });
  } else if (m_sort_order == Qt::DescendingOrder) {
    std::sort(m_rows.begin(), m_rows.end(), std::greater<>());
  } else {
    std::sort(m_rows.begin(), m_rows.end());
  }
  // The index runs by frame number (index 0 unused), with -1 for frames filtered out: rows {5, 2}
  // give m_row_of[5] = 0 and m_row_of[2] = 1.
  m_row_of.assign(m_pass.Frames.size() + 1, -1);
  for (std::size_t row = 0; row < m_rows.size(); ++row) m_row_of[m_rows[row]] = static_cast<std::int32_t>(row);
}

void FrameTableModel::Reload() {
  beginResetModel();
  Rebuild();
  endResetModel();
}

// Only frames after m_seen are examined. m_row_of first grows to cover them with -1: with 10 seen
// and 13 stored, where frames 11 and 13 pass, those two take the next two rows. m_seen moves on
// even when none pass, so those frames are not looked at again.
void FrameTableModel::Grew() {
  const std::size_t count = m_pass.Frames.size();
  if (count <= m_seen) return;
  std::vector<std::uint32_t> added;
  for (std::size_t n = m_seen + 1; n <= count; ++n) {
    if (Passes(n)) added.push_back(static_cast<std::uint32_t>(n));
  }
  m_seen = count;
  m_row_of.resize(count + 1, -1);
  if (added.empty()) return;
  // New frames go at the end whatever the sort: a table that reorders
  // under the reader's eyes loses their place.
  const auto first = static_cast<int>(m_rows.size());
  beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
  for (const std::uint32_t n : added) {
    m_row_of[n] = static_cast<std::int32_t>(m_rows.size());
    m_rows.push_back(n);
  }
  endInsertRows();
}

// Any filter change rebuilds every row under the current sort.
void FrameTableModel::SetFilter(const Filter& filter) {
  m_filter = filter;
  Reload();
}

// A frame past the index or filtered out gives no row.
std::optional<int> FrameTableModel::RowOf(std::size_t frame) const {
  if (frame >= m_row_of.size() || m_row_of[frame] < 0) return std::nullopt;
  return m_row_of[frame];
}

int FrameTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FrameTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

// A row whose frame number exceeds the store's size gives nothing rather than reading past the
// store.
QVariant FrameTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  const FrameStore& frames = m_pass.Frames;
  const std::size_t n = m_rows[static_cast<std::size_t>(index.row())];
  if (n > frames.size()) return {};
  const int column = index.column();
  // The frame number and channel values align right; the text columns keep the default.
  if (role == Qt::TextAlignmentRole) {
    return column == kFrame || column >= kFirstChannel ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  }
  if (role == Qt::ToolTipRole && column == kKind && IsRepaired(frames, n)) {
    return QStringLiteral("A sensor line that lost digits: the decoder put zeros in their place");
  }
  // A Base lightness below 128 is taken as a dark palette, which gets the lighter shade.
  if (role == Qt::ForegroundRole && IsRepaired(frames, n)) {
    // A rust that reads on the palette's base, light or dark.
    const bool dark = QGuiApplication::palette().color(QPalette::Base).lightness() < 128;
    return QBrush(dark ? QColor(255, 150, 110) : QColor(170, 40, 0));
  }
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    case kFrame:
      return QString::number(n);
    case kReceived: {
      const std::optional<std::int64_t> received = ReceptionTime(frames.Prefix(n));
      return received ? QString::fromStdString(FormatReceptionTime(*received, TimeDetail::kSeconds)) : QString();
    }
    case kKind:
      return frames.IsAnalog(n) ? QStringLiteral("analog")
             : IsRepaired(frames, n) ? QStringLiteral("sensor (repaired)")
                                     : QStringLiteral("sensor");
    case kSource: {
      const std::optional<PacketHeader> header = ReadPacketHeader(frames.Prefix(n));
      return header ? QString::fromStdString(Windows1252ToUtf8(header->source)) : QString();
    }
    // A channel the frame's kind does not carry stays empty; the others are written by
    // ChannelValueText.
    default: {
      const int channel = column - kFirstChannel;
      if (!Carries(frames, n, channel)) return {};
      return QString::fromStdString(ChannelValueText(channel, frames.Value(n, channel)));
    }
  }
}

// Only horizontal display headers are given. Channel names and units are converted from
// Windows-1252, the name trimmed and the unit added in brackets after it.
QVariant FrameTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kFrame:
      return QStringLiteral("Frame");
    case kReceived:
      return QStringLiteral("Received (UTC)");
    case kKind:
      return QStringLiteral("Kind");
    case kSource:
      return QStringLiteral("Source");
    default: {
      if (section < kFirstChannel || section >= kColumns) return {};
      const ChannelRecord& channel = m_channels[static_cast<std::size_t>(section - kFirstChannel)];
      const QString name = QString::fromStdString(Windows1252ToUtf8(channel.Name)).trimmed();
      return channel.Unit.empty() ? name
                                  : name + QStringLiteral(" [") +
                                        QString::fromStdString(Windows1252ToUtf8(channel.Unit)) + QStringLiteral("]");
    }
  }
}

// A layout change around Sort, not a reset, with a hint that only the row order changes.
void FrameTableModel::sort(int column, Qt::SortOrder order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  m_sort_column = column;
  m_sort_order = order;
  Sort();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace nevo
