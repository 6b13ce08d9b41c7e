// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_dialogs.h"

#include "ui/add_to_archive_dialog.h"
#include "ui/open_archive_dialog.h"

namespace nevo {

std::optional<ArchiveChoice> QtArchiveDialogs::ChooseRange(QWidget* parent, const ArchiveChoice& last,
                                                           const StationLister& stations) {
  // The dialog runs modally, its fields start from last, and stations lists each target's stations
  // as it is chosen.
  OpenArchiveDialog dialog(parent, m_files, last, stations);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QString why;
  // Choice's reason is dropped here, so an accepted dialog whose choice is none counts as a
  // cancel.
  return dialog.Choice(why);
}

std::optional<ArchiveImportChoice> QtArchiveDialogs::ChooseImport(QWidget* parent, const QStringList& logs,
                                                                  const ArchiveImportChoice& last) {
  AddToArchiveDialog dialog(parent, m_files, logs, last);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QString why;
  // Here too, an accepted dialog with no choice counts as a cancel.
  return dialog.Choice(why);
}

}  // namespace nevo
