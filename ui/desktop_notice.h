// SPDX-License-Identifier: GPL-3.0-or-later
// A notice on the desktop: the system tray's message where there is a tray,
// otherwise the desktop's notification service over D-Bus; nothing where
// neither is (the message is also in the window).
#pragma once

#include <QString>

namespace nevo {

void ShowDesktopNotice(const QString& title, const QString& text);

}  // namespace nevo
