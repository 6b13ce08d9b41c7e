// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialog_folders.h"

#include <QFileInfo>
#include <QSettings>

namespace nevo {

namespace {

// Each Kind has its own settings key, so the three dialogs remember their folders apart; a value
// outside the three cases gets an empty key.
QString KeyOf(DialogFolders::Kind kind) {
  switch (kind) {
    // The key the open dialog has always kept its folder under.
    case DialogFolders::Kind::kOpen: return QStringLiteral("open/folder");
    case DialogFolders::Kind::kImage: return QStringLiteral("image/folder");
    case DialogFolders::Kind::kCsv: return QStringLiteral("csv/folder");
  }
  return {};
}

}  // namespace

// No stored value, or a stored folder that no longer exists as a directory, gives fallback rather
// than a path the dialog cannot open.
QString DialogFolders::Folder(Kind kind, const QString& fallback) const {
  const QString folder = m_settings.value(KeyOf(kind)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

// An empty path keeps the old folder. Otherwise the chosen file's absolute parent is stored:
// "/data/logs/day1.txt" stores "/data/logs".
void DialogFolders::Remember(Kind kind, const QString& chosen_path) {
  if (chosen_path.isEmpty()) return;
  m_settings.setValue(KeyOf(kind), QFileInfo(chosen_path).absolutePath());
}

}  // namespace nevo
