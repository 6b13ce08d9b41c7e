// SPDX-License-Identifier: GPL-3.0-or-later
// File, Recent Logs: the last ten logs opened, newest first, with Clear.
// Kept in the settings given (never the logs' data); a choice asks for the
// log to be opened as if chosen in the open dialog.
#pragma once

#include <QObject>
#include <QStringList>

class QMenu;
class QSettings;

namespace nevo {

class RecentLogs : public QObject {
  Q_OBJECT
 public:
  static constexpr int kKept = 10;

  // Fills menu from settings, which outlive this.
  RecentLogs(QMenu* menu, QSettings& settings);

  // The logs just opened go to the top.
  void Add(const QStringList& paths);
  void Clear();
  [[nodiscard]] QStringList Paths() const;

 signals:
  void Chosen(const QString& path);

 private:
  void Fill();

  QMenu* m_menu;
  QSettings& m_settings;
};

}  // namespace nevo
