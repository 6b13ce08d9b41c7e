// SPDX-License-Identifier: GPL-3.0-or-later
// The window's limits: kept as limits.toml beside the window's settings and
// read at the start; File, Load Limits takes a file's, and Settings, Limits
// edits them. Limits in use are saved there whole or not at all: a refused
// file or a failed save keeps the limits in use as they were.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "telemetry/limits/channel_limits.h"

class QWidget;

namespace nevo {

class FileDialog;
class MessageBox;

class LimitsCommands : public QObject {
  Q_OBJECT
 public:
  struct Ties {
    QWidget* window;
    QString title;
    QString folder;  // where limits.toml is kept
    FileDialog& files;
    MessageBox& messages;
    // Settings, Limits: the limits edited, none when cancelled. None: the real dialog.
    std::function<std::optional<Limits>(QWidget*, const Limits&)> edit = {};
  };

  explicit LimitsCommands(Ties ties);

  // The limits kept, if any; a file there that cannot be read is said.
  void ReadKept();
  // File, Load Limits.
  void Load();
  // The same after the dialog: false, said, when the file is refused.
  bool LoadFrom(const QString& path);
  // Settings, Limits.
  void Edit();
  // Uses limits and keeps them: false, said, when they cannot be saved.
  bool Use(const Limits& limits);

  [[nodiscard]] const Limits& Current() const { return m_limits; }
  [[nodiscard]] QString KeptPath() const;

 signals:
  void Changed();

 private:
  Ties m_ties;
  Limits m_limits{};
};

}  // namespace nevo
