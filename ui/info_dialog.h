// SPDX-License-Identifier: GPL-3.0-or-later
// The Info dialog: title, version, the maker's links, the frame counts and
// the note on the analog correction of the last load.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "telemetry/channel_table.h"
#include "telemetry/pass.h"

class QLabel;
class QLineEdit;

namespace nevo {

class DesktopShell;
class MessageBox;

class InfoDialog : public QDialog {
  Q_OBJECT
 public:
  // Takes the texts from state once, when created; they stay as they are
  // while the dialog is open.
  InfoDialog(const Pass& state, DesktopShell& shell, MessageBox& messages);

  // Hand the stored addresses to the desktop.
  void OpenLink(const QString& address);
  void SendMail(const QString& address);
  // The correction box holds box_text while the values were decoded with
  // decoded: the note says so when the two differ.
  void NoteBoxCorrection(const QString& box_text, double decoded);
  // The limit violations begun in the frames shown, by channel: the note
  // names the channels that had any ("Limit violations: Battery Input 3.").
  void NoteLimitViolations(const std::array<std::uint64_t, kChannelCount>& onsets);

 protected:
  // A new palette gets link colours that read.
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  void Fill(const Pass& state);
  void FitNote();
  void ShowLinks();
  void OpenAddress(const QUrl& url, const QString& shown);

  DesktopShell& m_shell;
  MessageBox& m_messages;
};

}  // namespace nevo
