// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_notice.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace nevo {

void ShowDesktopNotice(const QString& title, const QString& text) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    // One icon for the program's life, shown only while it has something to say.
    static QSystemTrayIcon* tray = [] {
      auto* icon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
      icon->show();
      return icon;
    }();
    tray->showMessage(title, text, QSystemTrayIcon::Critical);
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("Notify"));
  call << QApplication::applicationDisplayName() << 0u << QStringLiteral("dialog-warning") << title << text
       << QStringList() << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)}} << -1;
  // Not waited for: a desktop without the service must not hold the window.
  bus.asyncCall(call);
}

}  // namespace nevo
