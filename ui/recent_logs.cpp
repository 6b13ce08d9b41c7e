// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/recent_logs.h"

#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace nevo {

namespace {
// This settings key holds the only state. The menu is always rebuilt from the list stored there.
const QString kKey = QStringLiteral("recent/logs");
}  // namespace

RecentLogs::RecentLogs(QMenu* menu, QSettings& settings) : QObject(menu), m_menu(menu), m_settings(settings) { Fill(); }

QStringList RecentLogs::Paths() const { return m_settings.value(kKey).toStringList(); }

// Walks the new paths backwards and moves each to the front, so the first path ends on top. Paths
// are made absolute before duplicates are removed. Example: kept [c, a] plus [a, b] gives [b, c,
// a], then [a, b, c]. The result is then cut to kKept.
void RecentLogs::Add(const QStringList& paths) {
  QStringList kept = Paths();
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    const QString path = QFileInfo(*it).absoluteFilePath();
    kept.removeAll(path);
    kept.prepend(path);
  }
  while (kept.size() > kKept) kept.removeLast();
  m_settings.setValue(kKey, kept);
  Fill();
}

void RecentLogs::Clear() {
  m_settings.remove(kKey);
  Fill();
}

// Clears the menu and rebuilds it from the settings. Any '&' in a file name is doubled so it shows
// as text rather than an access key. Each action captures its own path by value.
void RecentLogs::Fill() {
  m_menu->clear();
  const QStringList paths = Paths();
  for (int i = 0; i < paths.size(); ++i) {
    // Numbered access keys 1 to 9, then 0; the full path in the tooltip.
    const QString key = i < 9 ? QString::number(i + 1) : QStringLiteral("0");
    QAction* action = m_menu->addAction(QStringLiteral("&") + key + QStringLiteral("  ") +
                                        QFileInfo(paths[i]).fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
    action->setToolTip(paths[i]);
    connect(action, &QAction::triggered, this, [this, path = paths[i]] { emit Chosen(path); });
  }
  if (!paths.isEmpty()) m_menu->addSeparator();
  // Clear is always present and is disabled only while the list is empty.
  QAction* clear = m_menu->addAction(QStringLiteral("&Clear"), this, &RecentLogs::Clear);
  clear->setObjectName(QStringLiteral("ClearRecentLogs"));
  clear->setEnabled(!paths.isEmpty());
  m_menu->setToolTipsVisible(true);
}

}  // namespace nevo
