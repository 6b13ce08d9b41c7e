// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table's rows: the frames of the store, filtered by kind and
// reception time and sorted by any column, read in place (a row is a frame
// number; its cells are read from the store when shown), so that a million
// frames cost four bytes each. Columns: frame, reception time, kind,
// source (where the prefix names one), then the 21 channels, the cells a
// frame's kind does not carry left empty; a repaired line is marked.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "telemetry/channel_table.h"

namespace nevo {

struct Pass;

class FrameTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kFrame, kReceived, kKind, kSource, kFirstChannel, kColumns = kFirstChannel + kChannelCount };
  enum class Kinds { kAll, kSensor, kAnalog };
  struct Filter {
    Kinds kinds = Kinds::kAll;
    // Reception times (seconds since 1970, UTC), both included; a frame
    // without a reception time is left out when either is set.
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
  };

  FrameTableModel(const Pass& pass, QObject* parent = nullptr);

  // The store was loaded anew: every row again, under the filter and sort.
  void Reload();
  // Frames were added to the store: their rows go at the end.
  void Grew();
  void SetFilter(const Filter& filter);
  [[nodiscard]] const Filter& CurrentFilter() const { return m_filter; }

  // The frame (from 1) of a row, and the row of a frame (none when it is
  // filtered out).
  [[nodiscard]] std::uint32_t FrameAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
  [[nodiscard]] std::optional<int> RowOf(std::size_t frame) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // By the column's values (numbers as numbers, times in time order);
  // frames that have none (the other kind's channels) go last either way.
  void sort(int column, Qt::SortOrder order) override;

 private:
  [[nodiscard]] bool Passes(std::size_t frame) const;
  void Rebuild();
  void Sort();

  const Pass& m_pass;
  ChannelTable m_channels;
  Filter m_filter;
  int m_sort_column = -1;  // none: frame order
  Qt::SortOrder m_sort_order = Qt::AscendingOrder;
  std::vector<std::uint32_t> m_rows;
  std::vector<std::int32_t> m_row_of;  // by frame; -1: not shown
  std::size_t m_seen = 0;              // frames of the store looked at
};

}  // namespace nevo
