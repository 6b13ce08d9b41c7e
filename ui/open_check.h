// SPDX-License-Identifier: GPL-3.0-or-later
// The look before a file replaces the frames on screen: a file whose first
// lines are mostly not telemetry frames (a binary, a document chosen by
// mistake) is opened only when the user says so, so that nothing is lost
// and no report is written for it otherwise.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace nevo {

class MessageBox;

// Whether the files at paths may be loaded: true when each looks like a
// telemetry log (or cannot be read: the load says why) or the user said
// yes to opening it anyway. prefix_mode is the setting lines are cut with.
[[nodiscard]] bool MayOpenAsLogs(const QStringList& paths, bool prefix_mode, MessageBox& messages, QWidget* parent,
                                 const QString& title);

}  // namespace nevo
