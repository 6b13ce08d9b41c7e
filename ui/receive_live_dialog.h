// SPDX-License-Identifier: GPL-3.0-or-later
// File, Receive Live...: where packets come from (a radio modem's KISS
// port over TCP or a serial line, or a server of the APRS network), the
// stations to keep, the station log and, if chosen, the archive each frame
// is added to, remembered between runs (a server's password never).
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "telemetry/forward/forwarder.h"
#include "telemetry/live/live_station.h"

class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSettings;

namespace nevo {

class ArchiveTargetBox;
class FileDialog;

struct LiveChoice {
  LiveSettings settings;
  QString log;         // the station log, or with daily its folder
  bool daily = true;   // a new nevo-YYYYMMDD.txt in the folder each UTC day
  // The archive each kept frame is added to (a file or a postgresql:// URI,
  // perhaps with a password: kept in memory only); empty for none.
  QString archive;
  QString station;     // the receiving station's call, for the archive; may be empty
  // Sending each frame heard over the modem on to a SiDS server; none when not chosen.
  std::optional<ForwardSettings> forward;
};

class ReceiveLiveDialog : public QDialog {
  Q_OBJECT
 public:
  ReceiveLiveDialog(QWidget* parent, QSettings& settings, FileDialog& files);

  // The choice as the fields hold it; no value, with why, when a field is wrong.
  [[nodiscard]] std::optional<LiveChoice> Choice(QString& why) const;

 protected:
  void accept() override;

 private:
  void ShowKind();
  // The source chosen.
  [[nodiscard]] const PacketSource& Source() const;

  QSettings& m_settings;
  QComboBox* m_kind;
  QLineEdit* m_address;
  QComboBox* m_baud;
  QLineEdit* m_stations;
  QLineEdit* m_login;
  QLineEdit* m_log;
  QCheckBox* m_daily;
  QLineEdit* m_station;
  ArchiveTargetBox* m_archive;
  QGroupBox* m_forward;
  QLineEdit* m_forward_url;
  QLineEdit* m_place;
  QLineEdit* m_norad_id;
  QLabel* m_problem;
};

}  // namespace nevo
