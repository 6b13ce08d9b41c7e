// SPDX-License-Identifier: GPL-3.0-or-later
// The folders the file dialogs start in, remembered across runs in the
// window's settings (never anything of a log's data): the open dialog's,
// the saved images' and the CSV files' (the export and a chart's data).
#pragma once

#include <QString>

class QSettings;

namespace nevo {

class DialogFolders {
 public:
  enum class Kind { kOpen, kImage, kCsv };

  // settings outlives this.
  explicit DialogFolders(QSettings& settings) : m_settings(settings) {}

  // The folder last chosen for kind while it still exists; otherwise
  // fallback.
  [[nodiscard]] QString Folder(Kind kind, const QString& fallback) const;
  // The folder of chosen_path (a file) is where kind's dialog starts next.
  void Remember(Kind kind, const QString& chosen_path);

 private:
  QSettings& m_settings;
};

}  // namespace nevo
