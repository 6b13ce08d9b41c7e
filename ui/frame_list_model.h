// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <cstdint>

namespace nevo {

// The entries "1" to "N" of the frame list, made when asked for, so that a
// log of a million frames costs no million items.
class FrameListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  void SetCount(std::uint64_t count);
  // More entries at the end, as a followed log grows: the list keeps its
  // choice and the popup its place.
  void Grow(std::uint64_t count);
  [[nodiscard]] std::uint64_t Count() const { return m_count; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::uint64_t m_count = 0;
};

}  // namespace nevo
