// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_list_model.h"

#include <limits>

namespace nevo {

// A full reset: views drop every row and their current entry. This suits a load that replaces the
// frames; a growing log goes through Grow instead.
void FrameListModel::SetCount(std::uint64_t count) {
  beginResetModel();
  m_count = count;
  endResetModel();
}

// Only the new rows are announced, capped at INT_MAX as rowCount is: growing from 5 to 8 frames
// inserts rows 5 to 7. A count no larger than m_count, or an old count already at the cap, leaves
// m_count unchanged.
void FrameListModel::Grow(std::uint64_t count) {
  if (count <= m_count) return;
  const auto first = static_cast<int>(std::min<std::uint64_t>(m_count, std::numeric_limits<int>::max()));
  const auto last = static_cast<int>(std::min<std::uint64_t>(count, std::numeric_limits<int>::max())) - 1;
  if (last < first) return;
  beginInsertRows(QModelIndex(), first, last);
  m_count = count;
  endInsertRows();
}

int FrameListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // A list view counts rows in an int; no log comes near that.
  return static_cast<int>(std::min<std::uint64_t>(m_count, std::numeric_limits<int>::max()));
}

// Entries are made when asked for: row 0 reads "1", the frame number counted from 1. Rows past
// m_count and other roles give an empty value.
QVariant FrameListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::uint64_t>(index.row()) >= m_count) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::number(index.row() + 1);
  return {};
}

}  // namespace nevo
